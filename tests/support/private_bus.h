#pragma once
// Test support: a D-Bus bus of the tests' own (a dbus-daemon with the session configuration,
// listening on a socket in a private folder) and a GIO connection to it, for the headless
// desktops that are driven over D-Bus.

#include <chrono>
#include <memory>
#include <string>

#include "support/xvfb.h"

struct _GDBusConnection;
struct _GVariant;

namespace testsupport {

class PrivateBus {
public:
    // Starts the daemon listening on the socket `path` (its folder exists).
    explicit PrivateBus(const std::string& path);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // "unix:path=...", for DBUS_SESSION_BUS_ADDRESS and the like.
    const std::string& address() const { return address_; }

    // Waits until the daemon listens and, with `connect`, until this process is connected to
    // it; false when it did not within `limit`.
    bool wait_ready(std::chrono::milliseconds limit, bool connect = true);

    // One method call: `args` (a floating GVariant tuple or null) is consumed; the reply of type
    // `reply_type` is handed over in `reply` (unref it) or dropped. With `fd` >= 0 a copy of that
    // descriptor goes along as handle 0. `why` says what failed.
    bool call(const char* dest, const char* path, const char* iface, const char* method, _GVariant* args,
              const char* reply_type, _GVariant** reply = nullptr, std::string* why = nullptr, int fd = -1) const;

    // The daemon's standard error, for messages.
    std::string log() const { return daemon_->err(); }

    // Drops the connection (a shell that is ending may still be called on until then).
    void disconnect();

private:
    std::string path_;
    std::string address_;
    std::unique_ptr<Child> daemon_;
    _GDBusConnection* bus_ = nullptr;
};

}  // namespace testsupport
