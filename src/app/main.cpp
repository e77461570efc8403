// Entry: the start-up lines, then the stage and its event loop. Arguments are ignored.

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#ifdef HOP_HAVE_X11
#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/x11/x11_dock.h"
#endif

#include "app/hoplarkette.h"
#include "platform/platform.h"
#include "tk/poll_notifier.h"
#include "tk/tcl_timers.h"
#include "tk/tk_stage.h"
#ifdef HOP_HAVE_WAYLAND
#include "wayland/wayland_program.h"
#endif

namespace {

// A Wayland session that reaches the Tk stage offers no layer shell (GNOME, weston). Where the
// compositor's window manager for Xwayland keeps docks and their struts (GNOME's), the stage is a
// dock with its band reserved; elsewhere it stays as on X11.
bool docked_stage([[maybe_unused]] Tcl_Interp* interp) {
#ifdef HOP_HAVE_X11
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0' && x11dock::supported(Tk_Display(Tk_MainWindow(interp)));
#else
    return false;
#endif
}

}  // namespace

#ifdef HOP_HAVE_X11
namespace {

// The X server went away (or the connection broke) under a running stage: one line and out.
// Nothing may touch the display again, so no exit handlers run.
int on_display_lost(Display*) {
    static const char line[] = "hoplarkette: lost the connection to the display\n";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line, sizeof line - 1);
    _exit(1);
}

}  // namespace
#endif

int main(int, char** argv) {
#ifdef HOP_HAVE_X11
    XSetIOErrorHandler(on_display_lost);  // for Tk's connection and the platform's alike
#endif
#ifdef HOP_HAVE_WAYLAND
    // A compositor with a layer shell gets the Wayland stage; any other desktop the Tk stage.
    if (std::optional<int> status = run_wayland_program(argv[0])) return *status;
#endif
    Platform& platform = host_platform();  // any warning of the platform comes before the start-up lines
    if (!platform.claim_single_instance()) {
        std::fputs("hoplarkette: Hoplarkette is already running\n", stderr);
        return 0;
    }
    std::cout << startup_lines(IS_MAC) << std::flush;

#ifdef HOP_HAVE_X11
    // The stage takes no typed text, yet Tk opens an input method, and Xlib parses the locale's
    // compose table for it three times (about 25 ms of a 140 ms start). An empty table costs nothing.
    setenv("XCOMPOSEFILE", "/dev/null", 1);
#endif
    PollNotifier::install();  // before any other Tcl call
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
        std::string why = Tcl_GetStringResult(interp);
        for (char& c : why)
            if (c == '\n') c = ' ';
        std::fprintf(stderr, "hoplarkette: cannot open the stage: %s\n", why.c_str());
        return 1;
    }
    // Other clients of the display could run commands in this process through Tk's send.
    Tcl_DeleteCommand(interp, "send");

    {
        TkStage stage(interp, platform, docked_stage(interp));
        TclTimers timers;
        Hoplarkette app(stage, platform, timers);
        app.run();
    }
    return 0;
}
