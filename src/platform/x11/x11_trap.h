#pragma once
// The one X error trap of the program, for its own connection and Tk's alike. Requests about
// another client's window fail once that window is gone, as do requests about the program's own
// windows while the system destroys them; the process-wide handler (Tk's, which hands unknown
// connections to Xlib's default) would end the program. While a trap is set, errors are
// counted instead. The trap syncs before and after: errors of earlier requests still go to the
// handler that was set, and every error of the trapped requests has arrived when it is lifted.
// Include it only where <X11/Xlib.h> may be included.

#ifdef HOP_HAVE_X11

#include <X11/Xlib.h>

namespace x11 {

inline int trapped_errors = 0;  // errors counted by the trap now set

inline int count_error(Display*, XErrorEvent*) {
    ++trapped_errors;
    return 0;
}

// Runs `requests` with errors trapped; answers whether none came back.
template <class F>
bool trapped(Display* display, F&& requests) {
    XSync(display, False);
    auto* previous = XSetErrorHandler(count_error);
    trapped_errors = 0;
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return trapped_errors == 0;
}

}  // namespace x11

#endif
