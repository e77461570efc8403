/*
 * Binds the compositor's globals as the registry announces them, and keeps the state their
 * listeners report in one heap object whose address is handed to each callback. connect() must
 * succeed first. Until serve() is called the owner pumps events with dispatch(), and afterwards
 * Tcl calls setup() before it waits and check() after it. Those two share prepared_, which pairs
 * each announced read with exactly one read or cancel. Pointer and output events are stored for
 * on_events to act on after a batch, while a keymap is passed on from inside its own callback.
 */
#include "wayland/connection.h"

#ifdef HOP_HAVE_WAYLAND

#include <poll.h>
#include <tcl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "fractional-scale-v1-client.h"
#include "platform/linux/linux_keys.h"
#include "viewporter-client.h"
#include "wayland/keymap.h"
#include "wayland/listeners.h"
// The protocol names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

namespace {

constexpr std::uint32_t BUTTON_LEFT = 0x110;  // the kernel's BTN_LEFT

WaylandConnection& connection_of(void* data) { return *static_cast<WaylandConnection*>(data); }

}  // namespace

// ---- The pointer: its place over the stage and the left button's presses --------------------

void WaylandConnection::pointer_entered(void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    // wl_fixed_t counts 256ths of a surface px, so 384 becomes 1.5.
    connection_of(data).pointer_at_ = Point{wl_fixed_to_double(x), wl_fixed_to_double(y)};
}

void WaylandConnection::pointer_left(void* data, wl_pointer*, uint32_t, wl_surface*) {
    // Only the position is forgotten: a press recorded before the pointer left stays in press_
    // until it is taken.
    connection_of(data).pointer_at_.reset();
}

void WaylandConnection::pointer_moved(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    connection_of(data).pointer_at_ = Point{wl_fixed_to_double(x), wl_fixed_to_double(y)};
}

void WaylandConnection::pointer_button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    WaylandConnection& c = connection_of(data);
    // The button event carries no coordinates, so the press takes the last recorded position, and
    // is dropped when there is none. A second press before take_press() replaces the first.
    if (button == BUTTON_LEFT && state == WL_POINTER_BUTTON_STATE_PRESSED && c.pointer_at_) c.press_ = c.pointer_at_;
}

// ---- The globals ---------------------------------------------------------------------------

const wl_registry_listener WaylandConnection::REGISTRY_LISTENER = {.global = global, .global_remove = global_removed};
const wl_seat_listener WaylandConnection::SEAT_LISTENER = seat_listener(seat_capabilities);
const wl_output_listener WaylandConnection::OUTPUT_LISTENER = output_listener(output_scale);
const wl_keyboard_listener WaylandConnection::KEYBOARD_LISTENER = keyboard_listener(keymap);
const wl_pointer_listener WaylandConnection::POINTER_LISTENER =
    pointer_listener(pointer_entered, pointer_left, pointer_moved, pointer_button);

// Runs once for each global, during a dispatch. Binding above the announced version is a protocol
// error, so the version is capped by both the offer and the highest one wanted here: a compositor
// offered at 6 is bound at 4, one offered at 3 at 3.
void WaylandConnection::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
    WaylandConnection& c = connection_of(data);
    const std::string_view what = interface;
    if (what == wl_compositor_interface.name) {
        c.compositor_ = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    } else if (what == wl_shm_interface.name) {
        c.shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (what == zwlr_layer_shell_v1_interface.name) {
        c.layer_shell_ = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
    } else if (what == wp_fractional_scale_manager_v1_interface.name) {
        c.fractional_scale_ = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    } else if (what == wp_viewporter_interface.name) {
        c.viewporter_ = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (what == wl_seat_interface.name && !c.seat_) {
        // Further seats match no branch and are ignored, so pointer_ and keyboard_ belong to this
        // seat alone.
        c.seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(c.seat_, &SEAT_LISTENER, data);
    } else if (what == wl_output_interface.name) {
        auto* output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
        c.outputs_.push_back({output, name});
        ++c.output_changes_;
        // The listener gets the connection, not the address of the Output entry, because the
        // vector moves its entries as it grows or erases.
        wl_output_add_listener(output, &OUTPUT_LISTENER, data);
    }
}

void WaylandConnection::global_removed(void* data, wl_registry*, std::uint32_t name) {
    WaylandConnection& c = connection_of(data);
    auto it = std::find_if(c.outputs_.begin(), c.outputs_.end(), [&](const Output& o) { return o.name == name; });
    // The registry reports the removal of any kind of global by name; only outputs are tracked
    // here, so other names end the call.
    if (it == c.outputs_.end()) return;
    wl_output_destroy(it->output);
    c.outputs_.erase(it);
    ++c.output_changes_;
}

// The pointer and the keyboard come and go with the seat's devices. A keyboard that goes keeps
// its layout's Q: the user's layout stays theirs.
void WaylandConnection::seat_capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    // Each event gives the full set of capabilities, not a change, so it is compared with the
    // devices already held: a repeated event neither creates a second device nor destroys one
    // twice.
    WaylandConnection& c = connection_of(data);
    const bool keys = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (keys && !c.keyboard_) {
        c.keyboard_ = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(c.keyboard_, &KEYBOARD_LISTENER, data);
    } else if (!keys && c.keyboard_) {
        wl_keyboard_destroy(c.keyboard_);
        c.keyboard_ = nullptr;
    }
    const bool has = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (has && !c.pointer_) {
        c.pointer_ = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(c.pointer_, &POINTER_LISTENER, data);
    } else if (!has && c.pointer_) {
        wl_pointer_destroy(c.pointer_);
        c.pointer_ = nullptr;
        // A destroyed pointer delivers no leave event, so its last position must be cleared here.
        c.pointer_at_.reset();
    }
}

void WaylandConnection::keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    WaylandConnection& c = connection_of(data);
    // A format other than XKB's text (or none) says nothing of the layout: the last one holds.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        c.quit_key_ = quit_key_of_fd(fd, size).value_or(LINUX_KEY_Q);
        if (c.quit_key_to_) c.quit_key_to_(*c.quit_key_);
    }
    // The descriptor belongs to the receiver whatever the format, and would leak with each new
    // keymap if it were closed only in the branch above.
    close(fd);
}

void WaylandConnection::follow_quit_key(std::function<void(int code)> to) {
    quit_key_to_ = std::move(to);
    if (quit_key_ && quit_key_to_) quit_key_to_(*quit_key_);
}

void WaylandConnection::output_scale(void* data, wl_output* output, std::int32_t factor) {
    for (Output& o : connection_of(data).outputs_)
        if (o.output == output) o.scale = std::clamp(factor, 1, 4);
}

void WaylandConnection::stage_on(wl_output* output, bool on) {
    for (Output& o : outputs_)
        if (o.output == output) o.has_stage = on;
}

void WaylandConnection::stage_gone() {
    for (Output& o : outputs_) o.has_stage = false;
}

int WaylandConnection::scale() const {
    // With the stage on outputs of scale 1 and 2 the result is 2; once it is only on the first, 1.
    int s = 1;
    for (const Output& o : outputs_)
        if (o.has_stage) s = std::max(s, o.scale);
    return s;
}

// ---- Connecting and serving ----------------------------------------------------------------

std::unique_ptr<WaylandConnection> WaylandConnection::connect() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Without this return, wl_display_connect(nullptr) would try its default socket name when the
    // variable is unset.
    if (!name || !*name) return nullptr;
    // A display named relative to a runtime directory that is not set cannot be reached, and
    // the client library would say so on standard error: the X11 stage takes over quietly.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && (!runtime || !*runtime)) return nullptr;
    // From here each early return runs the destructor, which copes with members that are still
    // null.
    std::unique_ptr<WaylandConnection> c(new WaylandConnection());
    c->display_ = wl_display_connect(nullptr);
    if (!c->display_) return nullptr;
    c->registry_ = wl_display_get_registry(c->display_);
    wl_registry_add_listener(c->registry_, &REGISTRY_LISTENER, c.get());
    // The globals, then what the bound ones announce at once (the outputs' scales, the seat).
    if (wl_display_roundtrip(c->display_) < 0 || wl_display_roundtrip(c->display_) < 0) return nullptr;
    if (!c->compositor_ || !c->shm_ || !c->layer_shell_) return nullptr;
    return c;
}

// Tcl's handlers go first, while the display still yields its descriptor, and an announced read is
// cancelled before disconnecting. The proxies are destroyed before the display they belong to, and
// the flush sends their last requests.
WaylandConnection::~WaylandConnection() {
    if (!display_) return;
    if (serving_) {
        Tcl_DeleteFileHandler(wl_display_get_fd(display_));
        Tcl_DeleteEventSource(setup, check, this);
    }
    if (prepared_) wl_display_cancel_read(display_);
    if (pointer_) wl_pointer_destroy(pointer_);
    if (keyboard_) wl_keyboard_destroy(keyboard_);
    if (seat_) wl_seat_destroy(seat_);
    for (Output& o : outputs_) wl_output_destroy(o.output);
    if (layer_shell_) zwlr_layer_shell_v1_destroy(layer_shell_);
    if (fractional_scale_) wp_fractional_scale_manager_v1_destroy(fractional_scale_);
    if (viewporter_) wp_viewporter_destroy(viewporter_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandConnection::dispatch() {
    if (wl_display_dispatch(display_) < 0) lost();
    // Called even when the dispatch handled no event, unlike in _dispatch_pending().
    if (on_events) on_events();
}

void WaylandConnection::_dispatch_pending() {
    const int n = wl_display_dispatch_pending(display_);
    if (n < 0) lost();
    if (n > 0 && on_events) on_events();
}

void WaylandConnection::serve() {
    Tcl_CreateEventSource(setup, check, this);
    Tcl_CreateFileHandler(wl_display_get_fd(display_), TCL_READABLE, readable, this);
    serving_ = true;
}

void WaylandConnection::lost() {
    static const char line[] = "hoplarkette: lost the connection to the Wayland compositor\n";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line, sizeof line - 1);
    // _exit skips destructors and exit handlers, so nothing touches the broken connection again.
    _exit(1);
}

// Before Tcl waits: everything already read is dispatched, the read is announced and the
// requests go out.
void WaylandConnection::setup(void* self, int) {
    WaylandConnection& c = connection_of(self);
    // A read still announced from an earlier setup() is kept, since announcing twice would need
    // two reads or cancels.
    if (!c.prepared_) {
        while (wl_display_prepare_read(c.display_) != 0) c._dispatch_pending();
        c.prepared_ = true;
    }
    // EAGAIN means the socket is full; the unsent requests stay buffered for a later flush.
    if (wl_display_flush(c.display_) < 0 && errno != EAGAIN) lost();
}

// After Tcl waited: reads what arrived (or gives up the announced read) and dispatches it.
void WaylandConnection::check(void* self, int) {
    WaylandConnection& c = connection_of(self);
    if (c.prepared_) {
        // Cleared first because both branches below end the announcement.
        c.prepared_ = false;
        pollfd p{wl_display_get_fd(c.display_), POLLIN, 0};
        // The zero timeout only asks whether data is waiting, so Tcl's loop is not held up.
        if (poll(&p, 1, 0) > 0) {
            if (wl_display_read_events(c.display_) < 0) lost();
        } else {
            wl_display_cancel_read(c.display_);
        }
    }
    c._dispatch_pending();
}

// The descriptor woke Tcl's wait; the reading is done by check().
void WaylandConnection::readable(void* self, int) {
    WaylandConnection& c = connection_of(self);
    if (!c.prepared_) c._dispatch_pending();
}

#endif
