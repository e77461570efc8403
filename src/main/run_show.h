#pragma once
// The composition root: the one place that knows every room of the house. It picks the stage
// (stages.h), and run_show() puts the program together on it in one order for every stage: the
// instance claim, the start-up lines, the event loop (Tcl's notifier and an interpreter, without
// Tk unless the stage needs it), the stage window, the timers and Hoplarkette.

#include <memory>

#include "app/stage_window.h"
#include "platform/desktop.h"
#include "platform/input.h"

struct Tcl_Interp;

// A stage that can run here, before its window exists: its connection is made (or nothing is
// needed yet), and it knows how to claim the one instance and how to open its window once the
// event loop is set up.
class StageStart {
public:
    virtual ~StageStart() = default;

    // Makes this process the one running circus of the stage's display (its instance lock);
    // false when another process already is.
    virtual bool claim_instance() = 0;
    // The user's input, for the show and the quit shortcut; asked once, after the claim and
    // before the start-up lines (its warning lines come first).
    virtual InputServices& input() = 0;
    // The desktop around the stage, for the policy; asked once, after input().
    virtual DesktopServices& desktop() = 0;
    // What must happen before the event loop exists; nothing by default.
    virtual void before_loop() {}
    // Opens the stage window on the loop's interpreter `interp`. Nothing, with the program's exit
    // status in `status`, when it cannot (having said why on standard error, when it is an error).
    virtual std::unique_ptr<StageWindow> open(Tcl_Interp* interp, int& status) = 0;
};

// Runs the program on the stage that `start` opens until it is closed; answers the exit status.
// `argv0`: the program's path, as Tcl wants it.
int run_show(StageStart& start, const char* argv0);
