#pragma once
// The user's session bus, for what GNOME says there: the shell's version (asked once, and waited
// for) and its screen saver (followed). A client of sd-bus (libsystemd, or libelogind's copy of
// it), built where either is found; without it, or without a bus, connect() answers nothing.
//
// The bus runs on the program's event loop: the loop waits on fd() (readable; writable too
// while wants_writing()), and process() handles whatever arrived. No timer: a call that is never
// answered stays pending and costs nothing. Once the bus is gone (the daemon ended, the
// connection broke) it is closed for good: open() answers false, fd() -1, and the screen saver
// is taken as off. Nothing is ever printed.

#include <memory>
#include <optional>
#include <string>

#include "platform/gnome/gnome.h"

class GnomeBus {
public:
    // Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus); nothing
    // when there is none. The connection completes on the loop or at the first call.
    static std::unique_ptr<GnomeBus> connect();
    ~GnomeBus();
    GnomeBus(const GnomeBus&) = delete;
    GnomeBus& operator=(const GnomeBus&) = delete;

    // org.gnome.Shell's ShellVersion property at /org/gnome/Shell, waited for (at most
    // CALL_TIMEOUT_US); nothing when nobody owns org.gnome.Shell (no service is started for it),
    // or it does not answer in time. Messages that arrive meanwhile wait for process().
    std::optional<std::string> shell_version();

    // Follows org.gnome.ScreenSaver at /org/gnome/ScreenSaver into `saver`: its ActiveChanged(b)
    // signals, and its GetActive() asked once; both are heard through process().
    void follow_screen_saver(std::shared_ptr<ScreenSaverState> saver);

    bool open() const;
    int fd() const;
    bool wants_writing() const;

    // Handles everything that has arrived, until nothing is left; closes the bus when it is gone.
    void process();

    static constexpr unsigned long long CALL_TIMEOUT_US = 2'000'000;  // us, the longest wait for the shell

private:
    struct Bus;
    explicit GnomeBus(std::unique_ptr<Bus> bus);
    void _close();

    std::unique_ptr<Bus> bus_;  // null once closed
    std::shared_ptr<ScreenSaverState> saver_;
};
