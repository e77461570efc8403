/*
 * Keeps one event mask per window for two reasons of interest, active and strut, which may
 * overlap.
 */
#include "platform/x11/x11_heard_windows.h"

#ifdef HOP_HAVE_X11

#include <algorithm>
#include <utility>

#include "platform/x11/x11_trap.h"

namespace x11 {

void HeardWindows::set_active(Window window) {
    if (window == active_) return;
    trapped(c_.display, [&] {
        // XSelectInput replaces this client's whole mask, so a window still listed for its strut
        // keeps its property changes.
        if (active_ != None) XSelectInput(c_.display, active_, _strut(active_) ? PropertyChangeMask : NoEventMask);
        if (window != None) XSelectInput(c_.display, window, PropertyChangeMask | StructureNotifyMask);
    });
    active_ = window;
}

void HeardWindows::set_struts(std::vector<Window> windows) {
    std::sort(windows.begin(), windows.end());
    trapped(c_.display, [&] {
        // The active window is skipped in both loops: its mask already includes property changes.
        for (Window w : struts_)
            if (w != active_ && !std::binary_search(windows.begin(), windows.end(), w))
                XSelectInput(c_.display, w, NoEventMask);
        for (Window w : windows)
            if (w != active_ && !_strut(w)) XSelectInput(c_.display, w, PropertyChangeMask);
    });
    // Stored last, since _strut() above must still search the old list.
    struts_ = std::move(windows);
}

bool HeardWindows::_strut(Window w) const { return std::binary_search(struts_.begin(), struts_.end(), w); }

}  // namespace x11

#endif
