#pragma once
// The two clocks the program reads, each replaceable by tests.

#include <functional>

namespace clk {

double frame_now();  // monotonic seconds: the frame loop's time steps
double wall_now();   // wall-clock seconds since the epoch: the strong flea's bar shake

// Tests: replace a clock; an empty function restores the real one.
void set_frame_clock(std::function<double()> clock);
void set_wall_clock(std::function<double()> clock);

}  // namespace clk
