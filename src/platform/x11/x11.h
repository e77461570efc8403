#pragma once
// The X11 variant's input and window services: real global input read through a Display
// connection of its own, and the input shapes of the stage's windows on it. refresh()
// takes one snapshot (the keymap and the pointer, asked together through XCB: one round trip;
// two without XCB); the reads that follow answer from it. Windows key codes reach X keycodes
// through keysyms.

#ifdef HOP_HAVE_X11

#include <array>
#include <optional>

#include "platform/platform.h"

// The keysyms that stand for a Windows key code: the second is 0 unless either of two keys
// counts (Shift, Control); both are 0 for codes without a key, the mouse buttons among them.
std::array<unsigned long, 2> vk_to_keysyms(int vk);

// Opens the display (`display_name`, or $DISPLAY when null) and answers its variant, with a
// first snapshot taken; nothing when the display cannot be opened. The connection closes when
// the last copy of the answer is gone.
std::optional<Platform> make_x11_platform(const char* display_name = nullptr);

// Where keys are read by their place (the event devices, in a Wayland session), the X server's
// keyboard mapping still knows their labels; XWayland's mirrors the session's layout. On a new
// connection to `display_name` ($DISPLAY when null), kept as long as `input`'s refresh is:
// `input.set_quit_key` is given the kernel code (X keycode - 8) of the key whose first level is
// q in the first group that has one (16, the US Q's place, when none has), now and after every
// change of the mapping. Each refresh of `input` first takes in the connection's queued events,
// without a round trip. Answers false, leaving `input` as it was, when the display cannot be
// opened.
bool follow_x11_quit_key(InputServices& input, const char* display_name = nullptr);

#endif
