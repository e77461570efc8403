#include "platform/x11/x11.h"

#ifdef HOP_HAVE_X11

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#ifdef HOP_HAVE_XCB
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

#include <memory>
#include <utility>

#include "platform/linux/linux_keys.h"

#ifdef HOP_HAVE_XSHAPE
#include "platform/x11/x11_shape.h"
#endif

namespace {

constexpr int KEY_CODES = 256;  // Windows key codes asked about are below this

// The connection and the last snapshot, shared by the operations of one variant.
struct X11Input {
    Display* display = nullptr;
    Window root = 0;
    CursorPos pointer;                   // root window px
    unsigned int buttons = 0;            // pointer mask of the snapshot
    std::array<char, 32> keymap{};       // one bit per X keycode, down = 1
    std::array<std::array<KeyCode, 2>, KEY_CODES> keycodes{};  // per Windows code, 0 = none

    ~X11Input() {
        if (display != nullptr) XCloseDisplay(display);
    }

    // Keycodes of every code's keysyms under the current keyboard mapping.
    void _map_keys() {
        for (int vk = 0; vk < KEY_CODES; ++vk) {
            const auto syms = vk_to_keysyms(vk);
            auto& codes = keycodes[static_cast<std::size_t>(vk)];
            for (std::size_t i = 0; i < syms.size(); ++i)
                codes[i] = syms[i] == 0 ? KeyCode{0} : XKeysymToKeycode(display, syms[i]);
        }
    }

    // Takes in the events that are already queued, without waiting: only MappingNotify
    // matters (keys remapped, by xdotool among others). Then reads keymap and pointer.
    void _snapshot() {
        bool remapped = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                remapped = true;
            }
        }
        if (remapped) _map_keys();
        _query();
    }

#ifdef HOP_HAVE_XCB
    // Both requests go out together and the two replies come back in one round trip. A part
    // whose reply is missing (an error, or the connection gone) keeps its previous snapshot;
    // errors are taken here so they never reach Xlib's handler.
    void _query() {
        xcb_connection_t* conn = XGetXCBConnection(display);
        const auto keys_asked = xcb_query_keymap(conn);
        const auto pointer_asked = xcb_query_pointer(conn, static_cast<xcb_window_t>(root));

        xcb_generic_error_t* error = nullptr;
        if (auto* reply = xcb_query_keymap_reply(conn, keys_asked, &error)) {
            static_assert(sizeof reply->keys == sizeof keymap);
            std::memcpy(keymap.data(), reply->keys, sizeof keymap);
            std::free(reply);
        }
        std::free(error);

        error = nullptr;
        if (auto* reply = xcb_query_pointer_reply(conn, pointer_asked, &error)) {
            pointer = CursorPos{reply->root_x, reply->root_y};
            buttons = reply->mask;
            std::free(reply);
        }
        std::free(error);
    }
#else
    // Keymap, then pointer: two round trips.
    void _query() {
        XQueryKeymap(display, keymap.data());
        Window root_seen = 0, child = 0;
        int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
        unsigned int mask = 0;
        XQueryPointer(display, root, &root_seen, &child, &root_x, &root_y, &win_x, &win_y, &mask);
        pointer = CursorPos{root_x, root_y};
        buttons = mask;
    }
#endif

    bool _down(int vk) const {
        if (vk == VK_LBUTTON) return (buttons & Button1Mask) != 0;
        if (vk == VK_RBUTTON) return (buttons & Button3Mask) != 0;
        if (vk < 0 || vk >= KEY_CODES) return false;
        for (KeyCode code : keycodes[static_cast<std::size_t>(vk)]) {
            if (code == 0) continue;
            const auto byte = static_cast<unsigned char>(keymap[code / 8]);
            if ((byte >> (code % 8)) & 1u) return true;
        }
        return false;
    }
};

// The key labelled Q under a connection's keyboard mapping, read afresh when the mapping changes.
struct X11QuitKey {
    Display* display = nullptr;
    int xkb_events = -1;  // the event code of XKB's events; -1 without the extension

    ~X11QuitKey() {
        if (display != nullptr) XCloseDisplay(display);
    }

    // A client that speaks XKB hears of a new layout only through XKB's own events.
    void _listen() {
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(display, &opcode, &xkb_events, &error, &major, &minor)) {
            xkb_events = -1;
            return;
        }
        const unsigned int mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(display, XkbUseCoreKbd, mask, mask);
    }

    // The kernel code of the key whose first level is q in the first group that has one (the
    // lowest key code there); the US Q's place when none has. One round trip.
    int _read() const {
        XkbDescPtr xkb = xkb_events < 0 ? nullptr : XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd);
        if (xkb == nullptr) return LINUX_KEY_Q;
        std::optional<int> found;
        for (int group = 0; group < XkbNumKbdGroups && !found; ++group) {
            for (int key = xkb->min_key_code; key <= xkb->max_key_code && !found; ++key) {
                const auto code = static_cast<KeyCode>(key);
                if (group < XkbKeyNumGroups(xkb, code) && XkbKeySymEntry(xkb, code, 0, group) == XK_q)
                    found = key - 8;  // X key codes are the kernel's plus 8
            }
        }
        XkbFreeKeyboard(xkb, 0, True);
        return found.value_or(LINUX_KEY_Q);
    }

    // Takes in the queued events without waiting; answers whether the keyboard was remapped.
    bool _remapped() const {
        bool remapped = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            remapped = remapped || event.type == xkb_events ||
                       (event.type == MappingNotify && event.xmapping.request == MappingKeyboard);
        }
        return remapped;
    }
};

}  // namespace

std::array<unsigned long, 2> vk_to_keysyms(int vk) {
    if (vk >= 'A' && vk <= 'Z') return {XK_a + static_cast<unsigned long>(vk - 'A'), 0};
    if (vk >= '0' && vk <= '9') return {XK_0 + static_cast<unsigned long>(vk - '0'), 0};
    switch (vk) {
        case VK_SPACE: return {XK_space, 0};
        case VK_RETURN: return {XK_Return, 0};
        case VK_BACK: return {XK_BackSpace, 0};
        case VK_TAB: return {XK_Tab, 0};
        case VK_SHIFT: return {XK_Shift_L, XK_Shift_R};
        case VK_CONTROL: return {XK_Control_L, XK_Control_R};
        case VK_LWIN: return {XK_Super_L, 0};
        case VK_RWIN: return {XK_Super_R, 0};
        case VK_OEM_PLUS: return {XK_equal, 0};
        case VK_OEM_COMMA: return {XK_comma, 0};
        case VK_OEM_MINUS: return {XK_minus, 0};
        case VK_OEM_PERIOD: return {XK_period, 0};
        case VK_OEM_2: return {XK_slash, 0};
        default: return {0, 0};
    }
}

std::optional<Platform> make_x11_platform(const char* display_name) {
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr) return std::nullopt;
    auto input = std::make_shared<X11Input>();
    input->display = display;
    input->root = DefaultRootWindow(display);
    input->_map_keys();
    input->_snapshot();

    Platform p;
    p.input.refresh = [input] { input->_snapshot(); };
    p.input.get_cursor_pos = [input] { return input->pointer; };
    p.input.is_key_down = [input](int vk) { return input->_down(vk); };
#ifdef HOP_HAVE_XSHAPE
    // Shapes go to the stage's outermost window; the input shape needs Shape 1.1. The call
    // waits for the server, so the new shape holds for every client once it returns.
    const bool input_shape = x11shape::has_input_shape(display);
    auto through = [input, input_shape](std::uintptr_t window, bool on) {
        const unsigned long outer = x11shape::outermost(input->display, window);
        if (!input_shape || outer == 0) return;
        x11shape::set_click_through(input->display, outer, on);
        XSync(input->display, False);
    };
    p.windows.set_click_through = [through](std::uintptr_t window) { through(window, true); };
    p.windows.clear_click_through = [through](std::uintptr_t window) { through(window, false); };
    p.windows.compositing = [input] { return x11shape::compositing(input->display); };
#endif
    return p;
}

bool follow_x11_quit_key(InputServices& input, const char* display_name) {
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr) return false;
    auto keys = std::make_shared<X11QuitKey>();
    keys->display = display;
    keys->_listen();
    input.set_quit_key(keys->_read());
    input.refresh = [keys, refresh = std::move(input.refresh), tell = input.set_quit_key] {
        if (keys->_remapped()) tell(keys->_read());
        refresh();
    };
    return true;
}

#endif
