#pragma once
// The user's input, for the energy sampler and the quit shortcut: the global cursor and the
// global key and button state. Keys and buttons are named by Windows virtual-key codes on every
// system. Input is polled, never hooked: every read answers the state of that instant.

#include <functional>

#include "platform/system.h"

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

// One variant's input operations; tests fill them with fakes. Left as they are: cursor (0, 0),
// every key up.
struct InputServices {
    // Takes one snapshot of the key state that the following is_key_down calls answer from.
    // Variants whose reads are cheap and live leave it a no-op. Callers refresh once before a
    // batch of key reads (a poll of the sampler, a poll of the quit shortcut).
    std::function<void()> refresh = [] {};
    std::function<CursorPos()> get_cursor_pos = [] { return CursorPos{}; };
    std::function<bool(int vk)> is_key_down = [](int) { return false; };
    // Names the key labelled Q on the user's layout by its kernel key code (16 is the US Q's
    // place). Sources that see keys by their place answer 'Q' for that key from then on; those
    // that see labels (Windows, X11, macOS) leave it a no-op.
    std::function<void(int code)> set_quit_key = [](int) {};
    // Sources that hand over only how many keys went down (the input helper) set this: the
    // counted keys that went down since the previous call. Left empty, the energy compares
    // is_key_down of its keys between polls.
    std::function<int()> take_new_keys;
};
