#pragma once
// Timers on Tcl's event loop (Tcl_CreateTimerHandler): they fire while Tk_MainLoop, or any
// Tcl_DoOneEvent, runs. Needs Tcl only, not Tk.

#include "app/timers.h"

class TclTimers : public Timers {
public:
    std::unique_ptr<Timer> make(std::function<void()> fire) override;
};
