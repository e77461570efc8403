#pragma once
// The clockwork of the program: one-shot timers run by the event loop that drives the stage.
// A Timer calls its function once per start(), `ms` milliseconds later, unless stopped first;
// the function may start its timer again. Implementations: Tcl's timers (loop/tcl_timers.h) and a
// hand-wound fake in tests. No toolkit type appears here.

#include <functional>
#include <memory>

class Timer {
public:
    virtual ~Timer() = default;

    // Arms the timer `ms` ms from now (0: as soon as the loop runs); a pending call is dropped.
    virtual void start(int ms) = 0;
    // Drops a pending call; nothing when none is pending.
    virtual void stop() = 0;
    // Whether a call is pending.
    virtual bool armed() const = 0;
};

class Timers {
public:
    virtual ~Timers() = default;

    // A timer that calls `fire`, not yet armed. It stops when destroyed.
    virtual std::unique_ptr<Timer> make(std::function<void()> fire) = 0;
};
