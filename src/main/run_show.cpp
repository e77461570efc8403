/*
 * Brings the program up in a fixed order and returns early when the instance claim or the stage
 * window fails.
 */
#include "main/run_show.h"

#include <tcl.h>

#include <cstdio>
#include <iostream>

#include "app/hoplarkette.h"
#include "loop/poll_notifier.h"
#include "loop/tcl_timers.h"

int run_show(StageStart& start, const char* argv0) {
    if (!start.claim_instance()) {
        std::fputs("hoplarkette: Hoplarkette is already running\n", stderr);
        return 0;
    }
    InputServices& input = start.input();
    DesktopServices& desktop = start.desktop();
    std::cout << startup_lines(IS_MAC) << std::flush;

    start.before_loop();
    PollNotifier::install();  // before any other Tcl call
    Tcl_FindExecutable(argv0);
    Tcl_Interp* interp = Tcl_CreateInterp();
    int status = 0;
    std::unique_ptr<StageWindow> stage = start.open(interp, status);
    // open() chose the status: 0 for a surface closed at once, 1 when Tk fails.
    if (!stage) return status;
    {
        // Leaving this block destroys program, then timers, while the stage still exists.
        TclTimers timers;
        Hoplarkette program(*stage, input, desktop, timers);
        program.run();
    }
    return 0;
}
