#include "acts/unicycle.h"

#include <cmath>
#include <numbers>

#include "painters/flea.h"
#include "stage/palette.h"

namespace {

constexpr double TURN_MARGIN = 18;   // px short of either end of the track
constexpr double NUDGE = 15;         // px per unit of input strength
constexpr double SPOKE_TURN = 0.3;   // rad of spoke turn per px travelled
constexpr double LEAN_RATE = 5;      // per second, easing of the lean
constexpr double WHEEL_R = 9;        // px
constexpr double SADDLE_H = 24;      // px above the ground line

}  // namespace

UnicycleAct::UnicycleAct(double x0, double y0, double w0) : x(x0), y(y0), w(w0), fx(x0 + w0 / 2) {}

void UnicycleAct::on_input(double strength) {
    // Forward at once; the next update turns a rider pushed past a bound.
    fx += dir * strength * NUDGE;
}

void UnicycleAct::update(double dt, double e) {
    const double spd = 5 + 110 * e;  // px/s
    fx += dir * spd * dt;
    wa += dir * spd * dt * SPOKE_TURN;
    phase += dt * (1 + 5 * e);
    // Strict tests, the right-hand one first; fx is never clamped.
    if (fx > x + w - TURN_MARGIN) {
        dir = -1;
    } else if (fx < x + TURN_MARGIN) {
        dir = 1;
    }
    const double tgt = dir * (3 + 6 * e);
    lean += (tgt - lean) * dt * LEAN_RATE;
}

void UnicycleAct::draw(Canvas& cv, Particles& /*parts*/) const {
    const double wy = y - WHEEL_R;   // px, wheel centre
    const double sy = y - SADDLE_H;  // px, saddle
    const double lx = 0.3 * lean;    // px, saddle offset
    cv.oval(fx - WHEEL_R, y - 2 * WHEEL_R, fx + WHEEL_R, y, {.outline = C_WHEEL, .width = 2});
    for (int i = 0; i < 4; ++i) {
        const double a = wa + i * std::numbers::pi / 2;
        cv.line({fx, wy, fx + WHEEL_R * std::cos(a), wy + WHEEL_R * std::sin(a)}, {.fill = C_WHEEL, .width = 1});
    }
    cv.line({fx, y - 2 * WHEEL_R, fx + lx, sy}, {.fill = "#666", .width = 2});
    cv.oval(fx + lx - 3, sy - 2, fx + lx + 3, sy + 1, {.fill = "#8B0000", .outline = ""});
    draw_flea(cv, fx + 0.5 * lean, sy - 6, dir, phase, 0.85, false);
}
