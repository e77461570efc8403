#pragma once
// The key labelled Q in an XKB keymap, the one a compositor sends with its keyboard
// (wl_keyboard.keymap): the quit shortcut's Q for input read by the key's place. The answer is a
// kernel key code (an XKB key code less 8), as the event devices name keys.

#ifdef HOP_HAVE_WAYLAND

#include <cstdint>
#include <optional>
#include <string_view>

struct xkb_keymap;

// The key whose first level is q in the first group (layout) that has one, the lowest code in
// that group; nothing when no group has one.
std::optional<int> quit_key_of(xkb_keymap* keymap);

// The same, of a keymap in XKB's text form, up to its first NUL; nothing when it does not
// compile (quietly: the library's messages are dropped).
std::optional<int> quit_key_of(std::string_view text);

// The same, of the text a compositor hands over in `fd` (`size` bytes, usually with a final NUL);
// nothing when it cannot be mapped or is larger than the file. `fd` stays open.
std::optional<int> quit_key_of_fd(int fd, std::uint32_t size);

#endif
