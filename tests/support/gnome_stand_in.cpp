/*
 * Answers on a message bus in place of GNOME's screen saver and shell, each service being
 * optional. The constructor starts a thread that connects, registers the objects, takes their
 * names and then runs a GLib main loop; it waits until that thread reports success or an error
 * text. Calls are answered on that thread, while the test's thread changes the active state, so
 * the state and the call counters they share are atomics. The destructor ends the loop and joins
 * the thread, which releases what it made.
 */
#include "support/gnome_stand_in.h"

#include <gio/gio.h>

#include <future>
#include <utility>

namespace testsupport {
namespace {

// The order of the interfaces matters: the constructor registers them by index, 0 for the screen
// saver and 1 for the shell.
const char* const XML = R"(<node>
  <interface name="org.gnome.ScreenSaver">
    <method name="GetActive"><arg type="b" direction="out"/></method>
    <signal name="ActiveChanged"><arg type="b"/></signal>
  </interface>
  <interface name="org.gnome.Shell">
    <property name="ShellVersion" type="s" access="read"/>
  </interface>
</node>)";

}  // namespace

// Filled and released by the service thread. Other threads use it only after a successful start
// and before the join.
struct GnomeStandIn::Loop {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* node = nullptr;
};

namespace {

// What the D-Bus handlers get as user data: pointers into the GnomeStandIn, which outlives them
// because its destructor joins the thread.
struct Served {
    const std::optional<std::string>* version;
    std::atomic<bool>* active;
    std::atomic<int>* calls;
    std::atomic<int>* reads;
};

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer data) {
    auto* s = static_cast<Served*>(data);
    if (g_strcmp0(method, "GetActive") == 0) {
        // Counted before the reply goes out, so a caller that has its answer finds the call
        // already counted.
        ++*s->calls;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", s->active->load() ? TRUE : FALSE));
        return;
    }
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                       gpointer data) {
    auto* s = static_cast<Served*>(data);
    if (g_strcmp0(name, "ShellVersion") == 0 && *s->version) {
        ++*s->reads;
        return g_variant_new_string((*s->version)->c_str());
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

const GDBusInterfaceVTable VTABLE = {method_call, get_property, nullptr, {}};

// Takes `name` on the bus, waiting up to 10 s for the answer. On failure it fills `why`, which the
// constructor checks instead of the result.
bool own(GDBusConnection* bus, const char* name, std::string* why) {
    GError* err = nullptr;
    constexpr guint32 DO_NOT_QUEUE = 4;  // RequestName's flag: fail rather than wait for the name
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, DO_NOT_QUEUE), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &err);
    if (!reply) {
        *why = std::string("cannot own ") + name + ": " + err->message;
        g_error_free(err);
        return false;
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != 1) *why = std::string(name) + " is owned already";  // 1: the primary owner now
    return answer == 1;
}

}  // namespace

GnomeStandIn::GnomeStandIn(const std::string& address, Services services)
    : services_(std::move(services)), loop_(std::make_unique<Loop>()) {
    std::promise<std::string> started;
    std::future<std::string> result = started.get_future();
    thread_ = std::thread([this, address, &started] {
        Loop& l = *loop_;
        l.context = g_main_context_new();
        // Must come before the registrations: GDBus runs an object's handlers in the context that
        // was the thread's default when it was registered, here the one this loop runs.
        g_main_context_push_thread_default(l.context);
        auto* served = new Served{&services_.shell_version, &active_, &get_active_calls_, &version_reads_};
        std::string why;
        GError* err = nullptr;
        l.bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        if (!l.bus) {
            why = std::string("cannot connect: ") + (err ? err->message : "?");
            if (err) g_error_free(err);
        }
        if (why.empty()) {
            l.node = g_dbus_node_info_new_for_xml(XML, nullptr);
            if (services_.screen_saver) {
                // Registered before its name is taken, so a client that sees the name appear finds
                // the object there.
                g_dbus_connection_register_object(l.bus, "/org/gnome/ScreenSaver", l.node->interfaces[0], &VTABLE,
                                                  served, nullptr, nullptr);
                own(l.bus, "org.gnome.ScreenSaver", &why);
            }
            if (why.empty() && services_.shell_version) {
                g_dbus_connection_register_object(l.bus, "/org/gnome/Shell", l.node->interfaces[1], &VTABLE, served,
                                                  nullptr, nullptr);
                own(l.bus, "org.gnome.Shell", &why);
            }
        }
        l.loop = g_main_loop_new(l.context, FALSE);
        // The loop exists by now because the destructor may need it as soon as the constructor
        // returns. A failed start skips the loop and goes straight to the cleanup.
        started.set_value(why);
        if (why.empty()) g_main_loop_run(l.loop);
        if (l.bus) {
            g_dbus_connection_close_sync(l.bus, nullptr, nullptr);
            g_object_unref(l.bus);
        }
        if (l.node) g_dbus_node_info_unref(l.node);
        g_main_loop_unref(l.loop);
        g_main_context_pop_thread_default(l.context);
        g_main_context_unref(l.context);
        // The registrations were given no free function, so it is deleted here, after the
        // connection is closed.
        delete served;
    });
    error = result.get();
}

GnomeStandIn::~GnomeStandIn() {
    // The quit is queued in the loop's own context: called directly before the loop runs, it would
    // be lost and the join would hang.
    if (ok())
        g_main_context_invoke(
            loop_->context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_->loop);
    thread_.join();
}

void GnomeStandIn::set_active(bool active) {
    // Only a change is signalled: setting true twice emits once. The new state is stored first, so
    // a listener that asks back gets it.
    if (active_.exchange(active) == active || !ok()) return;
    // A connection may be used from any thread.
    g_dbus_connection_emit_signal(loop_->bus, nullptr, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver",
                                  "ActiveChanged", g_variant_new("(b)", active ? TRUE : FALSE), nullptr);
    g_dbus_connection_flush_sync(loop_->bus, nullptr, nullptr);
}

}  // namespace testsupport
