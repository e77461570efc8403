#include "acts/wind_up.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "stage/palette.h"

namespace {

constexpr double TOP_SPEED = 300;    // deg/s at e = 1
constexpr double SPEED_RATE = 3;     // per second, easing of the speed
constexpr double JOLT_SPEED = 200;   // deg/s per unit of jolt strength
constexpr double FLASH_TIME = 0.3;   // s of glow ring after a jolt
constexpr double WHEEL_R = 16;       // px
constexpr double TOOTH_R = WHEEL_R + 4;  // px, circle the teeth sit on
constexpr double ARM_LEN = WHEEL_R + 13; // px
constexpr int TEETH = 10;

constexpr Colour C_KEY_BRASS = "#B8860B";
constexpr Colour C_KEY_DARK = "#8B6914";
constexpr Colour C_KEY_LIGHT = "#D4A017";

void circle(Canvas& cv, double px, double py, double r, const Style& style) {
    cv.oval(px - r, py - r, px + r, py + r, style);
}

}  // namespace

WindUp::WindUp(double x0, double y0) : x(x0), y(y0) {}

void WindUp::jolt(double strength) {
    speed += JOLT_SPEED * strength;
    flash = FLASH_TIME;  // set, not added
}

void WindUp::update(double dt, double e) {
    // With dt <= 0.1 a step closes at most 0.3 of the gap: no overshoot, never negative.
    speed += (TOP_SPEED * e - speed) * dt * SPEED_RATE;
    angle += speed * dt;
    flash = std::max(0.0, flash - dt);
}

void WindUp::draw(Canvas& cv) const {
    const double a = angle * std::numbers::pi / 180;
    if (flash > 0) circle(cv, x, y, 24 + 15 * flash, {.outline = C_GLOW, .width = 2});
    circle(cv, x, y, WHEEL_R, {.fill = C_KEY_BRASS, .outline = C_KEY_DARK, .width = 2});
    circle(cv, x, y, 6, {.fill = C_KEY_LIGHT, .outline = C_KEY_BRASS, .width = 1});
    // Teeth: screen-aligned 6 px squares whose centres travel round the rim, 36 degrees apart.
    for (int i = 0; i < TEETH; ++i) {
        const double b = a + i * std::numbers::pi / 5;
        const double tx = x + TOOTH_R * std::cos(b);
        const double ty = y + TOOTH_R * std::sin(b);
        cv.rectangle(tx - 3, ty - 3, tx + 3, ty + 3, {.fill = C_KEY_BRASS, .outline = C_KEY_DARK});
    }
    circle(cv, x, y, 2, {.fill = C_KEY_DARK, .outline = ""});
    const double kx = x + ARM_LEN * std::cos(a);
    const double ky = y + ARM_LEN * std::sin(a);
    cv.line({x, y, kx, ky}, {.fill = C_KEY_DARK, .width = 3});
    circle(cv, kx, ky, 4, {.fill = C_KEY_LIGHT, .outline = C_KEY_DARK, .width = 1});
}
