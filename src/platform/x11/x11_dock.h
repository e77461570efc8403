#pragma once
// The stage as a dock of the window manager (in a Wayland session, the compositor's window
// manager for Xwayland): a managed window of type _NET_WM_WINDOW_TYPE_DOCK on every desktop that
// never takes the keyboard focus, stacked above normal windows, and, where asked, that reserves
// the band of the screen from its top edge down with _NET_WM_STRUT and _NET_WM_STRUT_PARTIAL, so
// that maximized windows end above it. The window manager stacks full-screen windows over a dock.

#include <array>
#include <string>
#include <vector>

#include "platform/desktop.h"

// The 12 values of _NET_WM_STRUT_PARTIAL for a dock at `stage` on a screen `screen_h` px high
// (root px): the rows from the stage's top edge to the screen's bottom edge, along the stage's
// columns (an inclusive range). The first four are the values of _NET_WM_STRUT.
std::array<long, 12> bottom_strut(const ScreenRect& stage, int screen_h);

// Whether a window manager that announces the hints `supported` (the names in _NET_SUPPORTED)
// keeps docks and their struts: mutter does; weston's and wlroots' window managers for Xwayland
// announce neither, and place such a window as any other.
bool keeps_docks(const std::vector<std::string>& supported);

#ifdef HOP_HAVE_X11

struct _XDisplay;

namespace x11dock {

// keeps_docks() of the window manager running on `display` now; false without one.
bool supported(_XDisplay* display);

// Makes `window`, not yet mapped, a dock at `at`: its type, every desktop, no keyboard focus, and
// its position and size as its own (the window manager does not place it elsewhere).
void make_dock(_XDisplay* display, unsigned long window, const ScreenRect& at);

// Reserves the band below the top edge of the dock `window` standing at `stage`.
void reserve(_XDisplay* display, unsigned long window, const ScreenRect& stage);

// Keeps the window `upper` above `lower` in the window manager's stacking (WM_TRANSIENT_FOR).
void keep_above(_XDisplay* display, unsigned long upper, unsigned long lower);

}  // namespace x11dock

#endif
