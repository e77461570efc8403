#pragma once
// The desktop operations on X11: the primary monitor from RandR's monitor list, the work area
// from the window manager's _NET_WORKAREA, full screen from the active window's _NET_WM_STATE,
// and the one running circus as the owner of a selection (it ends with the process's
// connection, so a crash leaves nothing behind). They use a display connection of their own
// that hears the changes: RandR's screen and output events and property changes on the root
// window and on the active window.

#include <vector>

#include "platform/platform.h"

struct MonitorInfo {
    ScreenRect rect;       // screen px
    bool primary = false;  // the output the user made primary lies on it
};

// The primary monitor, else the first one, else an empty rectangle.
ScreenRect choose_monitor(const std::vector<MonitorInfo>& monitors);

// The work area of desktop `current` in _NET_WORKAREA's values (x, y, width, height for each
// desktop in turn); empty when the values hold none for it.
ScreenRect work_area_of(const std::vector<long>& values, long current);

#ifdef HOP_HAVE_X11
// Fills in desktop, desktop_changed, full_screen and claim_single_instance of `platform` on a
// new connection to `display_name` ($DISPLAY when null), kept as long as a copy of them is.
// Answers false, leaving `platform` as it was, when the display cannot be opened.
bool add_x11_desktop(Platform& platform, const char* display_name = nullptr);
#endif
