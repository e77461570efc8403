#pragma once
// The macOS variant: the cursor and the mouse buttons from AppKit's NSEvent, the keys from
// Quartz Event Services, Windows key codes translated through vk_to_mac. The logic takes its
// system calls from a table, so it runs against fakes on any system; bind_mac fills the table
// at run time from the frameworks and the Objective-C runtime.

#include <functional>
#include <ostream>

#include "platform/platform.h"

// What vk_to_mac answers for a code without a macOS key code (the mouse buttons among them).
inline constexpr int MAC_NO_KEY = -1;

// The macOS virtual key code of a Windows key code, or MAC_NO_KEY.
int vk_to_mac(int vk);

// AppKit's global screen coordinates: origin at the bottom left of the main screen, y upward.
struct MacPoint {
    double x = 0;
    double y = 0;
};

// A rectangle in the same coordinates (NSRect).
struct MacRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The system calls the macOS variant makes.
struct MacInput {
    // True when AppKit's NSEvent and Quartz's event-source functions were loaded; the cursor
    // and the keys are read only then.
    bool loaded = false;
    std::function<MacPoint()> mouse_location;          // NSEvent mouseLocation
    std::function<double()> main_screen_height;        // NSScreen mainScreen, height of its frame
    std::function<unsigned long()> pressed_mouse_buttons;  // NSEvent pressedMouseButtons
    std::function<bool(int mac_key)> key_state;        // CGEventSourceKeyState, HID system state
    // NSScreen mainScreen: its frame and its visibleFrame (the frame less the menu bar and the
    // Dock); false when no screen is attached. Left empty, the stage keeps the fixed formula.
    std::function<bool(MacRect& frame, MacRect& visible)> main_screen_frames;
};

// The macOS operations. When `input` is not loaded, writes a two-line warning to `warnings`
// (once, here) and answers as the constant variant: cursor (0, 0), every key up.
// Click-through does nothing: the macOS stage stays a plain window. The desktop is the main
// screen, its work area the visible frame, both with y turned downward from the screen's top.
Platform make_mac_platform(const MacInput& input, std::ostream& warnings);

#if defined(__APPLE__)
// Binds AppKit, CoreGraphics and the Objective-C runtime with dlopen/dlsym. Answers whether
// everything was found; `input.loaded` says the same.
bool bind_mac(MacInput& input);
#endif
