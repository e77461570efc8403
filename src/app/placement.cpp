/*
 * Turns one reading of the desktop into a placement, plus whether the stage steps aside. Both
 * readers go through place_stage; the docked one may drop that answer and keep the current place.
 * No state is held here, so the docked caller passes its place in.
 */
#include "app/placement.h"

#include <algorithm>
#include <cmath>

#include "stage/layout.h"

namespace {

constexpr int CLOSE_MARGIN_X = 6;   // px from the stage's right edge
constexpr int CLOSE_MARGIN_Y = 4;   // px below the stage's top edge

}  // namespace

StagePlace place_stage(int screen_w, int screen_h, const Desktop& desktop) {
    StagePlace p;
    p.monitor = desktop.monitor.empty() ? ScreenRect{0, 0, screen_w, screen_h} : desktop.monitor;
    const ScreenRect& m = p.monitor;
    const ScreenRect free = intersect(desktop.work_area, m);  // empty without a work area
    const double s = p.scale = desktop.scale;
    const int height = device_px(STRIP_HEIGHT, s);
    p.close_size = device_px(CLOSE_SIZE, s);

    const int bottom = free.empty() ? m.bottom() - device_px(TASKBAR_HEIGHT, s) : free.bottom();
    // Never above the monitor's top edge: on a short monitor the top (and the button) stays seen.
    const int top = std::max(bottom - height, m.y);
    p.stage = {m.x, top, m.width, height};

    p.close_x = std::max(m.right() - p.close_size - device_px(CLOSE_MARGIN_X, s), m.x);
    // The outer max is applied last, so on a monitor shorter than the button the top edge wins.
    p.close_y = std::max(std::min(top + device_px(CLOSE_MARGIN_Y, s), m.bottom() - p.close_size), m.y);
    return p;
}

StagePlace place_docked(int screen_w, int screen_h, const Desktop& desktop, const StagePlace& now) {
    const StagePlace p = place_stage(screen_w, screen_h, desktop);
    const ScreenRect free = intersect(desktop.work_area, p.monitor);
    // With the stage's top at 1000, a work area ending at 1000 returns `now`; placing anew would
    // lift the stage by its own height.
    if (!now.stage.empty() && p.monitor == now.monitor && !free.empty() && free.bottom() == now.stage.y) return now;
    return p;
}

int logical_width(const StagePlace& place) {
    // Rounds to nearest: 2560 device px at scale 1.5 give 1707.
    return static_cast<int>(std::lround(place.stage.width / place.scale));
}

StageState read_stage_state(DesktopServices& desktop, int screen_w, int screen_h) {
    StageState state;
    state.place = place_stage(screen_w, screen_h, desktop.read());
    // An unseen screen short-circuits the full-screen query.
    state.away = desktop.unseen() || desktop.full_screen(state.place.monitor);
    return state;
}

StageState read_docked_state(DesktopServices& desktop, int screen_w, int screen_h, const StagePlace& now) {
    return {place_docked(screen_w, screen_h, desktop.read(), now), desktop.unseen()};
}
