#pragma once
// Test support: a Wayland session of its own for the X program: a headless sway (pixman
// renderer, no input devices) with Xwayland, started as an unprivileged user (sway refuses
// root) with a private runtime directory. The test process, root, is let into Xwayland, and
// reads the compositor's picture with grim.

#include <memory>
#include <string>

#include "support/xscreen.h"
#include "support/xvfb.h"

namespace testsupport {

class HeadlessSway {
public:
    static constexpr const char* USER = "nobody";
    static constexpr const char* GROUP = "nogroup";

    HeadlessSway(int width, int height);
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    // Whether sway and Xwayland are up and root may use Xwayland; `error` says why not.
    bool ok() const { return error.empty(); }
    std::string error;

    std::string dir;              // private folder: configuration, runtime directory, screenshots
    std::string runtime_dir;      // XDG_RUNTIME_DIR of the session, owned by USER, mode 0700
    std::string wayland_display;  // WAYLAND_DISPLAY, "wayland-1"
    std::string x_display;        // DISPLAY of its Xwayland, ":N"

    // The whole output as grim reads it; empty (width 0) on failure.
    Shot screenshot() const;

private:
    std::unique_ptr<Child> sway_;
};

}  // namespace testsupport
