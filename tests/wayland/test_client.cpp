// A small Wayland client for the stage's tests under a headless compositor.
//
//   test_client window RRGGBB [maximized|fullscreen]
//                               a native window in one solid colour (app id "hop-window") that
//                               fills what the compositor gives it and prints "click X Y" (surface
//                               px) on every button press, "key N" on every key press while it has
//                               the keyboard, "ready W H" once it has shown a frame; it asks to be
//                               maximized or full screen when told
//   test_client click X Y W H   moves a virtual pointer to output px (X, Y) of a W x H output and
//                               presses and releases the left button there
//   test_client move X Y W H    only moves it there, and keeps the pointer there for 3 s (the
//                               pointer leaves every surface when its virtual device goes)
//   test_client keyboard LAYOUT [VARIANT]
//                               adds a virtual keyboard with that XKB layout to the seat, presses
//                               and releases F24 on it (the seat takes a keyboard's layout when
//                               it types), prints "ready" and keeps it until killed

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "wlr-virtual-pointer-unstable-v1-client.h"
#include "wayland/listeners.h"
#include "xdg-shell-client.h"

namespace {

constexpr std::uint32_t BUTTON_LEFT = 0x110;
constexpr std::uint32_t KEY_F24 = 194;  // the kernel's code: a key nobody answers

// The virtual keyboard protocol (zwp_virtual_keyboard_v1), described here by hand for the four
// requests this client makes: the manager's create_virtual_keyboard(seat, new id), and the
// keyboard's keymap(format, fd, size), key(time, key, state) and destroy. Neither has events.
// The signatures: u an unsigned integer, h a file descriptor, o an object, n a new object.
extern const wl_interface virtual_keyboard_interface;
const wl_interface* NO_TYPES[4] = {};  // no argument names an interface
const wl_interface* CREATE_TYPES[2] = {&wl_seat_interface, &virtual_keyboard_interface};
const wl_message MANAGER_REQUESTS[] = {{"create_virtual_keyboard", "on", CREATE_TYPES}};
const wl_message KEYBOARD_REQUESTS[] = {
    {"keymap", "uhu", NO_TYPES},
    {"key", "uuu", NO_TYPES},
    {"modifiers", "uuuu", NO_TYPES},
    {"destroy", "", NO_TYPES},
};
const wl_interface virtual_keyboard_manager_interface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, MANAGER_REQUESTS, 0, nullptr};
const wl_interface virtual_keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 4, KEYBOARD_REQUESTS, 0, nullptr};
enum : std::uint32_t { KEYMAP = 0, KEY = 1, DESTROY = 3 };  // the keyboard's request codes

struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wm = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    wl_proxy* keyboards = nullptr;  // the virtual keyboard manager
    wl_surface* surface = nullptr;
    std::uint32_t colour = 0;
    std::string_view state;  // "maximized", "fullscreen" or empty
    int width = 0, height = 0;
    bool configured = false, closed = false;
    double px = 0, py = 0;
};

Client& of(void* data) { return *static_cast<Client*>(data); }

const wl_registry_listener REGISTRY = {
    .global =
        [](void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
            Client& c = of(data);
            const std::string_view what = interface;
            if (what == wl_compositor_interface.name)
                c.compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
            else if (what == wl_shm_interface.name)
                c.shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
            else if (what == wl_seat_interface.name && !c.seat)
                c.seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 3));
            else if (what == xdg_wm_base_interface.name)
                c.wm = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
            else if (what == zwlr_virtual_pointer_manager_v1_interface.name)
                c.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
                    wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
            else if (what == virtual_keyboard_manager_interface.name)
                c.keyboards = static_cast<wl_proxy*>(wl_registry_bind(r, name, &virtual_keyboard_manager_interface, 1));
        },
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

const xdg_wm_base_listener WM = {
    .ping = [](void*, xdg_wm_base* wm, uint32_t serial) { xdg_wm_base_pong(wm, serial); },
};

const xdg_surface_listener XDG_SURFACE = {
    .configure =
        [](void* data, xdg_surface* s, uint32_t serial) {
            xdg_surface_ack_configure(s, serial);
            of(data).configured = true;
        },
};

const xdg_toplevel_listener TOPLEVEL = {
    .configure =
        [](void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
            if (w > 0) of(data).width = w;
            if (h > 0) of(data).height = h;
        },
    .close = [](void* data, xdg_toplevel*) { of(data).closed = true; },
};

void pointer_at(void* data, wl_fixed_t x, wl_fixed_t y) {
    of(data).px = wl_fixed_to_double(x);
    of(data).py = wl_fixed_to_double(y);
}

const wl_pointer_listener POINTER = pointer_listener(
    [](void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) { pointer_at(data, x, y); },
    [](void*, wl_pointer*, uint32_t, wl_surface*) {},
    [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) { pointer_at(data, x, y); },
    [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
        if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
        std::printf("click %d %d\n", static_cast<int>(of(data).px), static_cast<int>(of(data).py));
        std::fflush(stdout);
    });

const wl_keyboard_listener KEYBOARD = {
    .keymap = [](void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); },
    .enter = [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    .leave = [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    .key =
        [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
            if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
            std::printf("key %u\n", key);
            std::fflush(stdout);
        },
    .modifiers = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
};

// The pointer and the keyboard come and go with the virtual devices of the tests.
wl_pointer* window_pointer = nullptr;
wl_keyboard* window_keyboard = nullptr;
const wl_seat_listener SEAT = seat_listener([](void* data, wl_seat* seat, uint32_t caps) {
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !window_keyboard) {
        window_keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(window_keyboard, &KEYBOARD, data);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && window_keyboard) {
        wl_keyboard_release(window_keyboard);
        window_keyboard = nullptr;
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !window_pointer) {
        window_pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(window_pointer, &POINTER, data);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && window_pointer) {
        wl_pointer_release(window_pointer);
        window_pointer = nullptr;
    }
});

// A buffer of the window's size in its colour; released buffers are simply leaked (a test runs
// only a few seconds).
wl_buffer* solid(Client& c) {
    const int stride = c.width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(c.height);
    const int fd = memfd_create("hop-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) std::exit(2);
    auto* px = static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (std::size_t i = 0; i < size / 4; ++i) px[i] = 0xFF000000u | c.colour;
    munmap(px, size);
    wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<int32_t>(size));
    wl_buffer* b = wl_shm_pool_create_buffer(pool, 0, c.width, c.height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return b;
}

int window(Client& c) {
    if (!c.wm || !c.shm) return 2;
    xdg_wm_base_add_listener(c.wm, &WM, &c);
    c.surface = wl_compositor_create_surface(c.compositor);
    xdg_surface* xs = xdg_wm_base_get_xdg_surface(c.wm, c.surface);
    xdg_surface_add_listener(xs, &XDG_SURFACE, &c);
    xdg_toplevel* top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(top, &TOPLEVEL, &c);
    xdg_toplevel_set_app_id(top, "hop-window");
    xdg_toplevel_set_title(top, "hop-window");
    if (c.state == "maximized") xdg_toplevel_set_maximized(top);
    if (c.state == "fullscreen") xdg_toplevel_set_fullscreen(top, nullptr);
    if (c.seat) wl_seat_add_listener(c.seat, &SEAT, &c);
    wl_surface_commit(c.surface);
    int shown_w = 0, shown_h = 0;
    while (!c.closed && wl_display_dispatch(c.display) >= 0) {
        if (!c.configured) continue;
        if (c.width <= 0 || c.height <= 0) {  // ours to choose: the compositor tiles it then
            c.width = 320;
            c.height = 240;
        }
        if (c.width == shown_w && c.height == shown_h) continue;
        wl_surface_attach(c.surface, solid(c), 0, 0);
        wl_surface_damage_buffer(c.surface, 0, 0, c.width, c.height);
        wl_surface_commit(c.surface);
        shown_w = c.width;
        shown_h = c.height;
        std::printf("ready %d %d\n", c.width, c.height);
        std::fflush(stdout);
    }
    return 0;
}

int pointer(Client& c, bool click, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    if (!c.pointers) return 2;
    zwlr_virtual_pointer_v1* p = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.pointers, c.seat);
    wl_display_roundtrip(c.display);
    // The seat gains a pointer now: clients ask for theirs before events can reach them.
    usleep(300 * 1000);
    zwlr_virtual_pointer_v1_motion_absolute(p, 0, x, y, w, h);
    zwlr_virtual_pointer_v1_frame(p);
    wl_display_roundtrip(c.display);
    usleep(100 * 1000);
    if (click) {
        zwlr_virtual_pointer_v1_button(p, 1, BUTTON_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(p);
        wl_display_roundtrip(c.display);
        usleep(50 * 1000);
        zwlr_virtual_pointer_v1_button(p, 2, BUTTON_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(p);
    } else {
        sleep(3);
    }
    wl_display_roundtrip(c.display);
    zwlr_virtual_pointer_v1_destroy(p);
    wl_display_roundtrip(c.display);
    return 0;
}

int keyboard(Client& c, const char* layout, const char* variant) {
    if (!c.keyboards || !c.seat) return 2;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names = {"evdev", "pc105", layout, variant, ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (!text) return 2;
    const std::size_t size = std::strlen(text) + 1;  // with the NUL, as compositors send it
    const int fd = memfd_create("hop-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) return 2;
    auto* kb = wl_proxy_marshal_flags(c.keyboards, 0, &virtual_keyboard_interface, 1, 0, c.seat, nullptr);
    wl_proxy_marshal_flags(kb, KEYMAP, nullptr, 1, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                           static_cast<std::uint32_t>(size));
    wl_proxy_marshal_flags(kb, KEY, nullptr, 1, 0, 0u, KEY_F24, std::uint32_t{WL_KEYBOARD_KEY_STATE_PRESSED});
    wl_proxy_marshal_flags(kb, KEY, nullptr, 1, 0, 1u, KEY_F24, std::uint32_t{WL_KEYBOARD_KEY_STATE_RELEASED});
    if (wl_display_roundtrip(c.display) < 0) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    while (wl_display_dispatch(c.display) >= 0) {
    }
    wl_proxy_marshal_flags(kb, DESTROY, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Client c;
    c.display = wl_display_connect(nullptr);
    if (!c.display || argc < 2) return 2;
    wl_registry_add_listener(wl_display_get_registry(c.display), &REGISTRY, &c);
    wl_display_roundtrip(c.display);
    const std::string_view mode = argv[1];
    if (mode == "window" && (argc == 3 || argc == 4)) {
        c.colour = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16));
        if (argc == 4) c.state = argv[3];
        return window(c);
    }
    if (mode == "keyboard" && (argc == 3 || argc == 4)) return keyboard(c, argv[2], argc == 4 ? argv[3] : "");
    if ((mode == "click" || mode == "move") && argc == 6) {
        auto n = [&](int i) { return static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10)); };
        return pointer(c, mode == "click", n(2), n(3), n(4), n(5));
    }
    return 2;
}
