#pragma once
// What the Tk stage asks of the system about its native windows: click-through, a window's
// parent, and whether a compositing manager runs. Windows are named by their native handle (an
// HWND on Windows, an X window id on X11). Left as they are, every operation does nothing.

#include <cstdint>
#include <functional>

struct WindowServices {
    // Makes a native top-level window transparent to the mouse.
    std::function<void(std::uintptr_t window)> set_click_through = [](std::uintptr_t) {};
    // Windows only: the parent of a native window, 0 when it has none.
    std::function<std::uintptr_t(std::uintptr_t window)> get_parent = [](std::uintptr_t) -> std::uintptr_t {
        return 0;
    };

    // Compositing desktops (X11). Whether a compositing manager runs at this instant: only then
    // can the stage show just its drawing, and only then is it made click-through. The second
    // gives a window made click-through its clicks back (the compositor went away). Elsewhere:
    // never, and nothing.
    std::function<bool()> compositing = [] { return false; };
    std::function<void(std::uintptr_t window)> clear_click_through = [](std::uintptr_t) {};
};
