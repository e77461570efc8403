#pragma once
// Test support: a private headless compositor (sway, pixman renderer, no input devices, Xwayland
// only when asked) of its own size, started as an unprivileged user (sway refuses root) with a
// private runtime directory, and the programs of a test started in its session as that user.
// Reads the screen with grim and drives the pointer with the test client's virtual pointer.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/xscreen.h"
#include "support/xvfb.h"

namespace testsupport {

class Sway {
public:
    static constexpr const char* USER = "nobody";
    static constexpr const char* GROUP = "nogroup";
    static constexpr const char* OUTPUT = "HEADLESS-1";

    // `config` is added to the minimal configuration (output size). With `xwayland` the session
    // has an X server too, which lets root in (the test process reads it as root).
    Sway(int width, int height, const std::string& config = "", bool xwayland = false);
    ~Sway();
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    // Whether the compositor is up and answers; `error` says why not.
    bool ok() const { return error.empty(); }
    std::string error;

    int width = 0, height = 0;   // the output's size, px (set_resolution changes it)
    std::string dir;             // private folder: config, runtime directory, screenshots
    std::string runtime_dir;     // XDG_RUNTIME_DIR of the session, owned by USER, 0700
    std::string display;         // WAYLAND_DISPLAY, e.g. "wayland-1"
    std::string x_display;       // DISPLAY of its Xwayland, ":N"; empty without

    // A copy of the executable at `path` in the private folder, where USER can run it whatever
    // the permissions of the folders above `path`; answers the copy's path.
    std::string copy_in(const std::string& path) const;

    // `argv` run as USER in the session: only its environment plus `env` ("NAME=value").
    std::vector<std::string> as_user(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env = {}) const;
    std::unique_ptr<Child> start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) const;
    int run(const std::vector<std::string>& argv, std::string* out = nullptr) const;

    int swaymsg(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // Changes the output's size and waits until a screenshot has it.
    bool set_resolution(int w, int h);
    // The whole output, as grim reads it; empty on failure.
    Shot screenshot() const;

    // Clicks at output px (x, y) with a virtual pointer.
    int click(int x, int y) const;
    // Moves a virtual pointer to output px (x, y) and leaves it there for 3 s, in the background.
    std::unique_ptr<Child> hover(int x, int y) const;

    // Ends the compositor at once (a test of a lost connection).
    void kill_now();

private:
    std::unique_ptr<Child> sway_;
    std::string client_;  // the test client, copied in
};

}  // namespace testsupport
