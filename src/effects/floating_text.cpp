#include "effects/floating_text.h"

#include <algorithm>
#include <utility>

namespace {
constexpr double VY_DAMPING = 0.96;  // per update, whatever dt is
constexpr int MIN_FONT = 7;          // pt, the smallest size a word is drawn at
}  // namespace

FloatingText::FloatingText(double x_, double y_, std::string text_, Colour color_, int size_)
    : x(x_), y(y_), text(std::move(text_)), color(color_), size(size_) {}

void FloatingText::update(double dt) {
    y += vy * dt;
    vy *= VY_DAMPING;
    life -= dt;
    if (life <= 0) alive = false;
}

// Full size for the first half of the life, then shrinking in whole points, never below 7.
void FloatingText::draw(Canvas& cv) const {
    if (!alive) return;
    const double a = life / maxl;
    const int sz = std::max(MIN_FONT, static_cast<int>(size * std::min(1.0, 2 * a)));
    cv.text(x, y, text, {.fill = color, .font_size = sz});
}
