#pragma once
// Test support: a private headless GNOME Shell (mutter's virtual monitor, no input devices) as
// root, on a session bus and a stand-in system bus of its own, with its Xwayland started for the
// tests. Reads the screen through the shell's screenshot interface and clicks through mutter's
// remote-desktop interface, both over the private session bus.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/private_bus.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

namespace testsupport {

class GnomeShell {
public:
    static constexpr const char* WAYLAND_DISPLAY = "hop-gnome-0";

    // A virtual monitor of `width` x `height` px. Waits until the shell has left its overview
    // and its Xwayland lets clients in; `error` says what failed.
    GnomeShell(int width, int height);
    ~GnomeShell();
    GnomeShell(const GnomeShell&) = delete;
    GnomeShell& operator=(const GnomeShell&) = delete;

    bool ok() const { return error.empty(); }
    std::string error;

    int width = 0, height = 0;  // px, the monitor
    std::string version;        // what the shell says it is (org.gnome.Shell's ShellVersion)
    std::string dir;            // private folder: home, runtime directory, buses, screenshots
    std::string runtime_dir;    // XDG_RUNTIME_DIR of the session
    std::string x_display;      // DISPLAY of its Xwayland, ":N"
    std::string xauthority;     // the cookie file mutter wrote for its Xwayland

    // What a program of the session needs: the Wayland and X displays, the runtime directory and
    // the session bus.
    std::vector<std::string> session_env() const;
    std::unique_ptr<Child> start(const std::vector<std::string>& argv) const;

    // The whole monitor as the shell composes it; empty on failure.
    Shot screenshot() const;

    // Copies the last screenshot to `path` (its folder made when missing).
    void keep_last_shot(const std::string& path) const;

    // Moves the pointer to monitor px (x, y) and presses and releases the left button there.
    bool click(int x, int y);

    // The shell's standard error so far, for messages.
    std::string log() const;

private:
    bool _start_remote_desktop(std::string* why);

    std::unique_ptr<PrivateBus> system_bus_;   // a stand-in, only listening
    std::unique_ptr<PrivateBus> session_bus_;  // the test's calls go here
    std::unique_ptr<Child> shell_;
    std::string remote_session_;       // object path of the remote-desktop session
};

}  // namespace testsupport
