#pragma once
// Platform services: the global cursor, the global key and button state, and click-through
// for the stage window. Keys and buttons are named by Windows virtual-key codes on every
// system. Input is polled, never hooked: every read answers the state of that instant.

#include <cstdint>
#include <functional>

#include "platform/desktop.h"

#if defined(_WIN32)
inline constexpr bool IS_WINDOWS = true;
inline constexpr bool IS_MAC = false;
#elif defined(__APPLE__)
inline constexpr bool IS_WINDOWS = false;
inline constexpr bool IS_MAC = true;
#else
inline constexpr bool IS_WINDOWS = false;
inline constexpr bool IS_MAC = false;
#endif

// Windows virtual-key codes the program asks about.
inline constexpr int VK_LBUTTON = 1;
inline constexpr int VK_RBUTTON = 2;
inline constexpr int VK_BACK = 8;
inline constexpr int VK_TAB = 9;
inline constexpr int VK_RETURN = 13;
inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_SPACE = 32;
inline constexpr int VK_LWIN = 91;   // left Command key on macOS
inline constexpr int VK_RWIN = 92;   // right Command key on macOS
inline constexpr int VK_OEM_PLUS = 187;
inline constexpr int VK_OEM_COMMA = 188;
inline constexpr int VK_OEM_MINUS = 189;
inline constexpr int VK_OEM_PERIOD = 190;
inline constexpr int VK_OEM_2 = 191;

struct CursorPos {
    int x = 0;  // screen px, to the right
    int y = 0;  // screen px, downward
};

// One variant's operations. Each variant fills the table; tests fill it with fakes.
struct Platform {
    // Takes one snapshot of the key state that the following is_key_down calls answer from.
    // Variants whose reads are cheap and live leave it a no-op. Callers refresh once before a
    // batch of key reads (a poll of the sampler, a poll of the quit shortcut).
    std::function<void()> refresh = [] {};
    std::function<CursorPos()> get_cursor_pos = [] { return CursorPos{}; };
    std::function<bool(int vk)> is_key_down = [](int) { return false; };
    // Makes a native top-level window (an HWND on Windows) transparent to the mouse.
    std::function<void(std::uintptr_t hwnd)> set_click_through = [](std::uintptr_t) {};
    // Windows only: the parent of a native window, 0 when it has none.
    std::function<std::uintptr_t(std::uintptr_t hwnd)> get_parent = [](std::uintptr_t) -> std::uintptr_t {
        return 0;
    };

    // Compositing desktops (X11). Whether a compositing manager runs at this instant: only then
    // can the stage show just its drawing, and only then is it made click-through. The second
    // gives a window made click-through its clicks back (the compositor went away). Elsewhere:
    // never, and nothing.
    std::function<bool()> compositing = [] { return false; };
    std::function<void(std::uintptr_t window)> clear_click_through = [](std::uintptr_t) {};

    // ---- The desktop around the stage: where it goes, when it steps aside, one at a time ----
    // The primary monitor and its work area, read afresh.
    std::function<Desktop()> desktop = [] { return Desktop{}; };
    // Whether desktop() or full_screen() may answer otherwise than at the previous call (a
    // panel, a monitor or the active window changed). Never waits; answers true when unsure.
    std::function<bool()> desktop_changed = [] { return false; };
    // Whether the active window is full screen on `monitor` (on any monitor when it is empty).
    std::function<bool(const ScreenRect& monitor)> full_screen = [](const ScreenRect&) { return false; };
    // Makes this process the one running circus of its display (X11) or session (Windows);
    // false when another process already is. The claim ends with the process.
    std::function<bool()> claim_single_instance = [] { return true; };
};

// The constant variant: cursor (0, 0), every key up, click-through does nothing.
Platform make_constant_platform();

// The host system's variant, chosen once at first use and kept for the whole run. Any warning
// lines of the variant are written when it is chosen: macOS's to standard output, the line of a
// Wayland session whose input devices cannot be read to standard error.
Platform& host_platform();
