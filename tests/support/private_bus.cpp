/*
 * Runs a dbus-daemon as a child process and talks to it over one GIO connection, which wait_ready
 * opens and call uses for blocking method calls. The constructor returns without waiting for the
 * daemon, so wait_ready has to succeed with `connect` before call can get an answer; until then,
 * and after disconnect, call fails with "not connected".
 */
#include "support/private_bus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <filesystem>

namespace testsupport {

PrivateBus::PrivateBus(const std::string& path) : path_(path), address_("unix:path=" + path) {
    // With --nofork the daemon stays in the foreground, so the process that daemon_ holds is the
    // bus itself.
    daemon_ = std::make_unique<Child>(std::vector<std::string>{
        "dbus-daemon", "--nofork", "--config-file=/usr/share/dbus-1/session.conf", "--address=" + address_});
}

PrivateBus::~PrivateBus() {
    // The connection closes first, while the daemon is still there to take the goodbye.
    disconnect();
    daemon_.reset();
}

void PrivateBus::disconnect() {
    if (!bus_) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
}

bool PrivateBus::wait_ready(std::chrono::milliseconds limit, bool connect) {
    return wait_until(
        [&] {
            // No connection is tried before the socket file exists. A failed try leaves bus_ null
            // and is repeated at the next poll; a connection already open is kept.
            if (!std::filesystem::exists(path_)) return false;
            if (!connect || bus_) return true;
            bus_ = g_dbus_connection_new_for_address_sync(
                address_.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            return bus_ != nullptr;
        },
        limit);
}

bool PrivateBus::call(const char* dest, const char* path, const char* iface, const char* method, GVariant* args,
                      const char* reply_type, GVariant** reply, std::string* why, int fd) const {
    GError* err = nullptr;
    // GIO takes descriptors only in a list, so none is made when `fd` is negative.
    GUnixFDList* fds = fd >= 0 ? g_unix_fd_list_new() : nullptr;
    if (fds) g_unix_fd_list_append(fds, fd, &err);  // a copy, closed with the list
    GVariant* answer = nullptr;
    if (bus_ && !err)
        answer = g_dbus_connection_call_with_unix_fd_list_sync(
            bus_, dest, path, iface, method, args, reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
            G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, &err);
    else if (args)
        g_variant_unref(g_variant_ref_sink(args));
    if (fds) g_object_unref(fds);
    if (!answer) {
        if (why) *why = err ? err->message : "not connected";
        if (err) g_error_free(err);
        return false;
    }
    if (reply)
        *reply = answer;
    else
        g_variant_unref(answer);
    return true;
}

}  // namespace testsupport
