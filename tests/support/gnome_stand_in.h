#pragma once
// Test support: stand-ins for GNOME's services on a private bus (PrivateBus), served by GIO from a
// thread of their own, so that a test may wait meanwhile: org.gnome.ScreenSaver at
// /org/gnome/ScreenSaver (GetActive, the ActiveChanged signal) and org.gnome.Shell at
// /org/gnome/Shell (the ShellVersion property).

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace testsupport {

class GnomeStandIn {
public:
    struct Services {
        bool screen_saver = true;                  // own org.gnome.ScreenSaver
        std::optional<std::string> shell_version;  // own org.gnome.Shell, answering this version
    };

    // Connects to the bus at `address` and owns the names; ok() once they are owned.
    GnomeStandIn(const std::string& address, Services services);
    ~GnomeStandIn();
    GnomeStandIn(const GnomeStandIn&) = delete;
    GnomeStandIn& operator=(const GnomeStandIn&) = delete;

    bool ok() const { return error.empty(); }
    std::string error;

    // The screen saver's state from now on; ActiveChanged is sent when it changes.
    void set_active(bool active);
    // How often GetActive was asked.
    int get_active_calls() const { return get_active_calls_; }
    // How often ShellVersion was read.
    int version_reads() const { return version_reads_; }

    struct Loop;  // the thread's context and connection

private:
    Services services_;
    std::atomic<bool> active_{false};
    std::atomic<int> get_active_calls_{0};
    std::atomic<int> version_reads_{0};
    std::unique_ptr<Loop> loop_;
    std::thread thread_;
};

}  // namespace testsupport
