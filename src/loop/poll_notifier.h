#pragma once
// The lowest level of Tcl's event loop, replaced for the stage's single thread.
//
// Tcl's own notifier on Unix keeps a helper thread that select()s on behalf of every thread and
// wakes the waiting thread through a pipe and a condition variable: several context switches
// each time the loop waits, which at 30 frames a second is a visible share of the program's CPU.
// The stage uses Tcl from one thread only, so PollNotifier waits for its file handlers (Tk's
// display connection) and for the next timer with one ppoll() on the waiting thread itself.
// Another thread may still wake it through Tcl_ThreadAlert (an eventfd).
//
// install() must come before any other Tcl call (before Tcl_FindExecutable). On systems other
// than Linux it does nothing and Tcl keeps its own notifier (Windows and macOS wait in their
// message loops).

class PollNotifier {
public:
    // Hands Tcl this notifier's operations; answers whether it did (Linux only).
    static bool install();

    // True once Tcl has started this notifier on some thread.
    static bool running();
};
