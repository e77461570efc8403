#pragma once
// Test support: an X window to lie beneath the stage, a wish toplevel that reports the clicks it
// receives.

#include <cstdio>
#include <fstream>
#include <string>

#include "support/xvfb.h"

namespace testsupport {

inline constexpr const char* BENEATH_COLOUR = "#20C040";

// The wish script of a toplevel in BENEATH_COLOUR at `geometry` ("WxH+X+Y") that prints
// "click X Y" for each press of the left button.
inline std::string beneath_script(const std::string& geometry) {
    return "wm title . beneath\nwm geometry . " + geometry + "\n. configure -background " + BENEATH_COLOUR +
           "\nbind . <ButtonPress-1> {puts \"click %X %Y\"; flush stdout}\n";
}

// That toplevel at `geometry` on `display`, run by wish from a script file of its own (removed
// with it).
class Beneath {
public:
    Beneath(const std::string& display, const std::string& geometry)
        : script_(written(geometry)), wish_({"wish8.6", script_}, {"DISPLAY=" + display}) {}
    ~Beneath() {
        wish_.kill_now();
        std::remove(script_.c_str());
    }
    Beneath(const Beneath&) = delete;
    Beneath& operator=(const Beneath&) = delete;

    // The clicks it has reported so far.
    int clicks() const {
        const std::string said = out();
        int n = 0;
        for (std::size_t at = said.find("click"); at != std::string::npos; at = said.find("click", at + 1)) ++n;
        return n;
    }
    std::string out() const { return wish_.out(); }
    std::string err() const { return wish_.err(); }

private:
    static std::string written(const std::string& geometry) {
        const std::string path = temp_file("beneath");
        std::ofstream(path) << beneath_script(geometry);
        return path;
    }

    std::string script_;
    Child wish_;
};

}  // namespace testsupport
