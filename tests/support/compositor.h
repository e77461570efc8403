#pragma once
// Test support: a compositing manager on a test screen, picom with its xrender backend and no
// configuration.

#include <chrono>
#include <string>

#include "support/xscreen.h"
#include "support/xvfb.h"

namespace testsupport {

class Compositor {
public:
    // Starts picom on `display`; started() tells whether it took the screen.
    explicit Compositor(const std::string& display)
        : display_(display), picom_({"picom", "--backend", "xrender", "--config", "/dev/null"}, {"DISPLAY=" + display}) {}

    // Waits up to 10 s for it to composite the screen.
    bool started() const {
        return wait_until([&] { return compositing(display_); }, std::chrono::seconds(10));
    }
    // Kills it and waits up to 10 s for the screen to be without a compositor.
    bool stop() {
        picom_.kill_now();
        return wait_until([&] { return !compositing(display_); }, std::chrono::seconds(10));
    }
    std::string err() const { return picom_.err(); }

private:
    std::string display_;
    Child picom_;
};

}  // namespace testsupport
