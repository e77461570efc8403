#pragma once
// Linux input key codes (the `code` of an EV_KEY event) to the Windows virtual-key codes the
// program asks about. Linux codes name the key's place on the keyboard, not the letter the
// layout prints on it, so the map is layout-independent, as the X11 variant's is not.

#include <span>

// The Windows code of a Linux key or button code; 0 for codes the program does not look at.
// Both Ctrl keys answer VK_CONTROL, both Shift keys VK_SHIFT.
int linux_key_to_vk(int code);

// The code of the key at the US Q's place, the quit shortcut's key where no layout says otherwise.
inline constexpr int LINUX_KEY_Q = 16;

// Whether `code` names a key of a keyboard (not a button, not out of range): the codes a
// layout can put Q on.
bool linux_keyboard_code(int code);

// Every Linux code that linux_key_to_vk maps, ascending: the only keys whose state is kept.
std::span<const int> linux_keys_mapped();
