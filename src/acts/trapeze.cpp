/*
 * Swings two driven, damped pendulums and throws a flea from one to the other. Each update moves
 * both trapezes first, then either advances the flight or decides whether to leap. During a flight
 * `on` still names the trapeze the flea left, and only a catch changes it. Input merely kicks the
 * swing speeds, and draw takes the bar positions from the same _end that aims and catches.
 */
#include "acts/trapeze.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "painters/flea.h"
#include "stage/palette.h"
#include "stage/random.h"

namespace {

constexpr std::array<double, 2> SIGNS = {-1.0, 1.0};
constexpr double GRAVITY = 4.0;         // 1/s^2, pendulum restoring factor
constexpr double FLEA_GRAVITY = 130;    // px/s^2, on the flying flea
constexpr double CATCH_RADIUS = 22;     // px from the middle of the target's bar
constexpr double LEAP_COOLDOWN = 1.8;   // s from leap to leap
constexpr double SC = 0.85;             // flea scale

}  // namespace

TrapezeAct::TrapezeAct(double x_, double y_, double w_)
    : x(x_), y(y_), w(w_), bar_y(y_ - 65), t1x(x_ + 0.25 * w_), t2x(x_ + 0.75 * w_) {}

// Angles are measured from straight down, so 0 puts the bar rlen below bar_y and a positive angle
// moves it right.
TrapezeAct::Point TrapezeAct::_end(int which) const {
    double cx = which == 1 ? t1x : t2x;
    double a = which == 1 ? a1 : a2;
    return {cx + std::sin(a) * rlen, bar_y + std::cos(a) * rlen};
}

void TrapezeAct::on_input(double strength) {
    double s1 = rnd::pick(SIGNS);
    double s2 = rnd::pick(SIGNS);
    v1 += strength * s1 * 1.5;
    v2 += strength * s2 * 1.5;
}

void TrapezeAct::update(double dt, double e) {
    t += dt;
    phase += 3 * dt;
    cooldown = std::max(0.0, cooldown - dt);

    double damping = 0.985 - 0.008 * e;  // per frame
    double push = 1.2 * e * std::cos(2.2 * t);  // drive: equal and opposite on the two trapezes
    v1 += (-GRAVITY * std::sin(a1) + push) * dt;
    v1 *= damping;
    // Uses the speed just updated, not the old one, which keeps the swing from gaining energy
    // through the stepping.
    a1 += v1 * dt;
    v2 += (-GRAVITY * std::sin(a2) - push) * dt;
    v2 *= damping;
    a2 += v2 * dt;

    if (flying) {
        fx += fvx * dt;
        fy += fvy * dt;
        fvy += FLEA_GRAVITY * dt;
        int target = on == 1 ? 2 : 1;
        Point te = _end(target);
        if (std::hypot(fx - te.x, fy - te.y) < CATCH_RADIUS) {
            on = target;
            flying = false;
        }
        if (fy > y + 30) flying = false;  // fell: back on the trapeze it left
        // A flea that has just landed can leap again in the next update at the earliest.
        return;
    }

    if (e <= 0.2 || cooldown > 0) return;
    double v = on == 1 ? v1 : v2;
    if (std::abs(v) <= 0.5) return;
    Point from = _end(on);
    Point to = _end(on == 1 ? 2 : 1);
    double dx = to.x - from.x;
    double dy = to.y - from.y - 25;  // aim 25 px above the target's bar
    // At least 1, so that coinciding points cannot divide by zero.
    double d = std::max(1.0, std::hypot(dx, dy));
    double speed = 110 + 70 * e;     // px/s
    flying = true;
    fx = from.x;
    fy = from.y - 8;
    fvx = dx / d * speed;
    // The extra 35 px/s upward works against the fall on the way. With dx = 30, dy = -40 and e =
    // 1, d is 50 and speed 180, giving a velocity of (108, -179).
    fvy = dy / d * speed - 35;
    cooldown = LEAP_COOLDOWN;
}

void TrapezeAct::draw(Canvas& cv, Particles& parts) const {
    cv.line({x + 10, bar_y, x + w - 10, bar_y}, {.fill = C_PLATFORM, .width = 3});
    for (int which = 1; which <= 2; ++which) {
        double cx = which == 1 ? t1x : t2x;
        Point end = _end(which);
        cv.line({cx - 8, bar_y, end.x - 8, end.y}, {.fill = C_ROPE, .width = 1});
        cv.line({cx + 8, bar_y, end.x + 8, end.y}, {.fill = C_ROPE, .width = 1});
        cv.line({end.x - 8, end.y, end.x + 8, end.y}, {.fill = C_GOLD, .width = 2});
        if (!flying && on == which) draw_flea(cv, end.x, end.y - 9, which == 1 ? 1 : -1, phase, SC);
    }
    if (flying) {
        draw_flea(cv, fx, fy, fvx > 0 ? 1 : -1, phase, SC);
        if (rnd::chance(0.5)) parts.sparkle(fx, fy, 2);
    }
}
