#include "effects/shockwave.h"

#include <algorithm>

namespace {
constexpr double INNER_UNTIL = 0.4;  // growth fraction left above which the gold inner ring shows
constexpr double INNER_RATIO = 0.7;  // inner radius as a share of r
}  // namespace

Shockwave::Shockwave(double x_, double y_, Colour color_, double max_r_, double speed_)
    : x(x_), y(y_), max_r(max_r_), speed(speed_), color(color_) {}

// r is not clamped; once dead the ring stays dead.
void Shockwave::update(double dt) {
    r += speed * dt;
    if (r > max_r) alive = false;
}

void Shockwave::draw(Canvas& cv) const {
    if (!alive) return;
    const double a = 1 - r / max_r;  // growth left, below 1 since r starts at 5
    cv.oval(x - r, y - r, x + r, y + r,
            {.outline = color, .width = static_cast<double>(std::max(1, static_cast<int>(3 * a)))});
    if (a > INNER_UNTIL) {
        const double ir = INNER_RATIO * r;
        cv.oval(x - ir, y - ir, x + ir, y + ir,
                {.outline = C_GOLD, .width = static_cast<double>(std::max(1, static_cast<int>(2 * a)))});
    }
}
