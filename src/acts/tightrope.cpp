#include "acts/tightrope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "painters/flea.h"
#include "stage/palette.h"
#include "stage/random.h"

namespace {

constexpr std::array<double, 2> SIGNS = {-1.0, 1.0};
constexpr double WOBBLE_MAX = 8;      // px, limit of the pole's sway
constexpr int ROPE_POINTS = 25;       // control points of the smoothed rope

}  // namespace

TightropeAct::TightropeAct(double x_, double y_, double w_) : x(x_), y(y_), w(w_), ry(y_ - pole_h + 10) {}

void TightropeAct::on_input(double strength) {
    double sign = rnd::pick(SIGNS);
    wobble_v += sign * strength * 80;
    jolt = strength * 4;  // replaces, never accumulates
}

void TightropeAct::update(double dt, double e) {
    double speed = 0.01 + 0.4 * e;  // rope lengths per second
    pos += dir * speed * dt;
    if (pos >= 1) {
        pos = 1.0;
        dir = -1;
    } else if (pos <= 0) {
        pos = 0.0;
        dir = 1;
    }
    phase += dt * (1 + 5 * e);
    wobble_v += rnd::uniform(-200, 200) * dt;  // random sway
    wobble_v -= wobble * 50 * dt;              // spring back towards level
    wobble_v *= 0.9;                           // per frame
    wobble = std::clamp(wobble + wobble_v * dt, -WOBBLE_MAX, WOBBLE_MAX);
    jolt *= 0.85;                              // per frame
}

void TightropeAct::draw(Canvas& cv, Particles& /*parts*/) const {
    using std::numbers::pi;
    const double x1 = x;
    const double x2 = x + w;

    cv.line({x1, y, x1, ry - 5}, {.fill = C_PLATFORM, .width = 3});
    cv.line({x2, y, x2, ry - 5}, {.fill = C_PLATFORM, .width = 3});
    cv.oval(x1 - 3, ry - 8, x1 + 3, ry - 2, {.fill = C_GOLD, .outline = ""});
    cv.oval(x2 - 3, ry - 8, x2 + 3, ry - 2, {.fill = C_GOLD, .outline = ""});

    // Rope: a 5 px belly, a 3 px dent under the flea fading out 0.12 of the rope either side,
    // and the jolt's shaking.
    std::array<double, 2 * ROPE_POINTS> pts{};
    for (int i = 0; i < ROPE_POINTS; ++i) {
        double t = i / double(ROPE_POINTS - 1);
        double sag = 5 * std::sin(pi * t) + std::max(0.0, 3 - 25 * std::abs(t - pos));
        double jitter = jolt * std::sin(30 * t + 10 * phase);
        pts[2 * i] = x1 + t * (x2 - x1);
        pts[2 * i + 1] = ry + sag + jitter;
    }
    cv.line(std::span<const double>(pts), {.fill = C_ROPE, .width = 2, .smooth = true});

    // The flea stands 9 px above the sagged rope under it (without the jitter).
    double fx = x1 + pos * (x2 - x1);
    double fy = ry + (5 * std::sin(pi * pos) + 3) - 9;
    draw_flea(cv, fx, fy, dir, phase, 0.9);

    double py = fy - 1;
    double tilt = 3 * std::sin(2 * phase) + wobble;  // > 0 lowers the left end
    cv.line({fx - 20, py + tilt, fx + 20, py - tilt}, {.fill = C_ROPE, .width = 2});
}
