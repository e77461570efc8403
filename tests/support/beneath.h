#pragma once
// Test support: an X window to lie beneath the stage, a wish toplevel that reports the clicks it
// receives.

#include <string>

namespace testsupport {

inline constexpr const char* BENEATH_COLOUR = "#20C040";

// The wish script of a toplevel in BENEATH_COLOUR at `geometry` ("WxH+X+Y") that prints
// "click X Y" for each press of the left button.
inline std::string beneath_script(const std::string& geometry) {
    return "wm title . beneath\nwm geometry . " + geometry + "\n. configure -background " + BENEATH_COLOUR +
           "\nbind . <ButtonPress-1> {puts \"click %X %Y\"; flush stdout}\n";
}

}  // namespace testsupport
