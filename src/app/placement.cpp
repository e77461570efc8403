#include "app/placement.h"

#include <algorithm>

#include "stage/palette.h"

namespace {

constexpr int CLOSE_MARGIN_X = 6;   // px from the stage's right edge
constexpr int CLOSE_MARGIN_Y = 4;   // px below the stage's top edge

}  // namespace

StagePlace place_stage(int screen_w, int screen_h, const Desktop& desktop) {
    StagePlace p;
    p.monitor = desktop.monitor.empty() ? ScreenRect{0, 0, screen_w, screen_h} : desktop.monitor;
    const ScreenRect& m = p.monitor;
    const ScreenRect free = intersect(desktop.work_area, m);  // empty without a work area

    const int bottom = free.empty() ? m.bottom() - TASKBAR_HEIGHT : free.bottom();
    // Never above the monitor's top edge: on a short monitor the top (and the button) stays seen.
    const int top = std::max(bottom - STRIP_HEIGHT, m.y);
    p.stage = {m.x, top, m.width, STRIP_HEIGHT};

    p.close_x = std::max(m.right() - CLOSE_SIZE - CLOSE_MARGIN_X, m.x);
    p.close_y = std::max(std::min(top + CLOSE_MARGIN_Y, m.bottom() - CLOSE_SIZE), m.y);
    return p;
}

StagePlace place_docked(int screen_w, int screen_h, const Desktop& desktop, const StagePlace& now) {
    const StagePlace p = place_stage(screen_w, screen_h, desktop);
    const ScreenRect free = intersect(desktop.work_area, p.monitor);
    if (!now.stage.empty() && p.monitor == now.monitor && !free.empty() && free.bottom() == now.stage.y) return now;
    return p;
}

StageState read_stage_state(DesktopServices& desktop, int screen_w, int screen_h) {
    StageState state;
    state.place = place_stage(screen_w, screen_h, desktop.read());
    state.away = desktop.full_screen(state.place.monitor);
    return state;
}

StageState read_docked_state(DesktopServices& desktop, int screen_w, int screen_h, const StagePlace& now) {
    return {place_docked(screen_w, screen_h, desktop.read(), now), false};
}
