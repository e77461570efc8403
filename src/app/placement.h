#pragma once
// Where the stage and its close button go on the desktop, and whether they step aside for a
// full-screen window. Pure arithmetic on what the platform answers; Hoplarkette applies it.

#include "platform/desktop.h"

inline constexpr int CLOSE_SIZE = 22;  // px, the close button is square

// Every field is in device px; the show inside the stage is laid out in logical px, `scale`
// device px each.
struct StagePlace {
    ScreenRect monitor;  // the monitor the stage belongs on
    ScreenRect stage;    // the stage window, STRIP_HEIGHT logical px high
    int close_x = 0;     // px, left edge of the close button
    int close_y = 0;     // px, top edge of the close button
    int close_size = CLOSE_SIZE;  // px, the close button's side: CLOSE_SIZE logical px
    double scale = 1.0;  // device px per logical px, the desktop's scale
    friend bool operator==(const StagePlace&, const StagePlace&) = default;
};

// The stage spans the monitor (the whole `screen_w` by `screen_h` screen when the desktop
// names none) and stands on the bottom of the work area on that monitor; without a work area
// its bottom edge is TASKBAR_HEIGHT above the monitor's bottom. On a monitor too short for
// that the stage moves down to the monitor's top edge at most, and the close button always
// stays wholly on the monitor. Heights, the button and its margins are logical px at the
// desktop's scale; the stage spans the monitor's device px.
StagePlace place_stage(int screen_w, int screen_h, const Desktop& desktop);

// Where a docked stage goes, standing at `now` (empty before its first place): as place_stage,
// except that a docked stage reserves the band from its top edge down, and the work area read
// while that reservation is in force ends at the stage's top edge. Such a work area on the same
// monitor is the stage's own doing and keeps it at `now`: it never chases its own band. Any other
// (a panel grown past the stage, a new monitor, the reservation not yet in force) places it anew.
StagePlace place_docked(int screen_w, int screen_h, const Desktop& desktop, const StagePlace& now);

// The stage's width in logical px, the width the show is laid out for.
int logical_width(const StagePlace& place);

struct StageState {
    StagePlace place;
    bool away = false;  // a full-screen window covers the stage's monitor, or nobody can see the
                        // screen: the stage steps aside
    friend bool operator==(const StageState&, const StageState&) = default;
};

// Reads the desktop, the active window and whether the screen is seen.
StageState read_stage_state(DesktopServices& desktop, int screen_w, int screen_h);

// Reads the desktop of a docked stage standing at `now` (place_docked). It steps aside only while
// nobody can see the screen: the window manager puts full-screen windows over a dock.
StageState read_docked_state(DesktopServices& desktop, int screen_w, int screen_h, const StagePlace& now);
