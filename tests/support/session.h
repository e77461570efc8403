#pragma once
// Test support: the real program on its own private screen, with the user's ways of driving it.
// HOP_PROGRAM is the path of the program under test (set by the build).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/xscreen.h"
#include "support/xvfb.h"

namespace testsupport {

inline constexpr const char* TITLE = "Hoplarkette_Overlay";

// One program on its own screen of the given size.
class Session {
public:
    Xvfb xvfb;
    std::unique_ptr<XScreen> screen;
    std::unique_ptr<Child> program;
    int stage_top;  // screen y of the stage's top edge

    Session(int width, int height) : xvfb(width, height), stage_top(height - 80 - 150) {
        if (!xvfb.ok()) return;
        screen = std::make_unique<XScreen>(xvfb.display());
        program = std::make_unique<Child>(std::vector<std::string>{HOP_PROGRAM}, std::vector<std::string>{
                                                                                     "DISPLAY=" + xvfb.display()});
    }

    bool started() {
        return xvfb.ok() && screen->ok() &&
               wait_until([&] { return screen->find(TITLE).has_value() && screen->find_sized(22, 22); }, std::chrono::seconds(10));
    }

    // Stage coordinates to screen pixels.
    Rgb stage_pixel(int x, int y) { return screen->pixel(x, stage_top + y); }
    // The stage's pixels, addressed in stage coordinates.
    Shot stage_shot(int width) {
        Shot shot = screen->grab(0, stage_top, width, 150);
        shot.y0 = 0;
        return shot;
    }

    // Holds the keys down for `ms` (long enough for a 33 ms poll to see them).
    void hold_keys(const std::string& keys, int ms = 80) { screen->hold_keys(keys, std::chrono::milliseconds(ms)); }

    void click_at(int x, int y, int ms = 80) { screen->click(x, y, std::chrono::milliseconds(ms)); }

    // Jumps the cursor across the screen `n` times, one jump about every frame.
    void storm(int n, int width, int height) {
        std::vector<std::string> args;
        for (int i = 0; i < n; ++i) {
            args.insert(args.end(), {"mousemove", std::to_string(i % 2 ? width - 10 : 10),
                                     std::to_string(i % 2 ? 20 : height - 300), "sleep", "0.04"});
        }
        screen->xdotool(args);
    }

    int quit_with_shortcut() {
        screen->xdotool({"keydown", "ctrl+shift+q"});
        int status = program->wait_exit(std::chrono::seconds(5));
        screen->xdotool({"keyup", "ctrl+shift+q"});
        return status;
    }
};

}  // namespace testsupport
