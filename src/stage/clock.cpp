/*
 * Reads the time in seconds from a standard clock, unless a replacement function is set, which is
 * then called at each read.
 */
#include "stage/clock.h"

#include <chrono>

namespace clk {
namespace {

// Built at the first call, so it is ready even during static initialisation; the reference lets
// the setter replace it.
std::function<double()>& frame_override() {
    static std::function<double()> clock;
    return clock;
}

std::function<double()>& wall_override() {
    static std::function<double()> clock;
    return clock;
}

template <class Clock>
double seconds_of() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace

double frame_now() {
    if (auto& c = frame_override()) return c();
    return seconds_of<std::chrono::steady_clock>();
}

double wall_now() {
    if (auto& c = wall_override()) return c();
    return seconds_of<std::chrono::system_clock>();
}

void set_frame_clock(std::function<double()> clock) { frame_override() = std::move(clock); }
void set_wall_clock(std::function<double()> clock) { wall_override() = std::move(clock); }

}  // namespace clk
