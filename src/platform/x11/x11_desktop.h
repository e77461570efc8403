#pragma once
// The desktop operations on X11: the primary monitor from RandR's monitor list, the work area
// from the window manager's _NET_WORKAREA (else from the struts of the mapped top-level windows,
// as a bar that sets only _NET_WM_STRUT_PARTIAL announces itself), full screen from the active window's _NET_WM_STATE,
// the blanked screen from the screen saver's state and DPMS, and the one running circus as the owner of a selection (it ends with the process's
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

// What `monitor` keeps free of the docks' struts on a `screen_w` by `screen_h` screen (root px).
// Each strut holds the 12 values of _NET_WM_STRUT_PARTIAL (left, right, top, bottom widths from
// the screen's edges, then the start and end of each along its edge, inclusive) or the 4 of
// _NET_WM_STRUT (the whole edge; so does a range of 0 to 0); a strut reserves its band only on a monitor that the band
// overlaps. Empty when no strut reaches the monitor, so that the window manager's silence is kept.
ScreenRect work_area_from_struts(const ScreenRect& monitor, int screen_w, int screen_h,
                                 const std::vector<std::vector<long>>& struts);

// Whether the screen is blanked: the screen saver's state (MIT-SCREEN-SAVER: 0 off, 1 on, 2
// cycling, 3 disabled) is on or cycling, or DPMS, while `dpms_enabled`, holds the display at
// `power_level` 1 to 3 (standby, suspend, off; 0 is on).
bool screen_blanked(int saver_state, bool dpms_enabled, int power_level);

#ifdef HOP_HAVE_X11
// Fills in the desktop operations and the instance lock of `platform` on a new connection to
// `display_name` ($DISPLAY when null), kept as long as a copy of them is. Each job is a part of
// its own, in a file of its own, on the one connection (x11_connection): the windows heard
// (x11_heard_windows), RandR's monitor (x11_randr_monitor), the work area (x11_work_area), the
// struts' fallback (x11_strut_fallback), the full-screen test (x11_full_screen), the blanked
// screen (x11_screen_blank), the instance's selection (x11_instance_selection) and the scale
// (x11_desktop_scale); x11_desktop.cpp puts them together and hands each event to its part.
// Answers false, leaving `platform` as it was, when the display cannot be opened.
bool add_x11_desktop(Platform& platform, const char* display_name = nullptr);
#endif
