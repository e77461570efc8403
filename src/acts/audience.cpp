/*
 * Keeps a row of fleas whose hops are a height that is set at once and then shrinks every update,
 * with no velocity involved; clicks and the fleas' own timers write the same height, and draw
 * subtracts it from y.
 */
#include "acts/audience.h"

#include <algorithm>

#include "stage/palette.h"
#include "stage/random.h"

namespace {

constexpr double HOP_DECAY = 0.87;  // per frame

}  // namespace

Audience::Audience(double x, double y, int n, double spread) {
    // A negative n would turn into a huge size in the cast.
    fleas.reserve(static_cast<std::size_t>(std::max(n, 0)));
    const int last = std::max(n - 1, 1);  // a row of one stands at x
    for (int i = 0; i < n; ++i) {
        const double sx = x + static_cast<double>(i) / last * spread;
        fleas.push_back({sx, y, 0, rnd::uniform(0, 2)});
    }
}

void Audience::on_click() {
    for (Spectator& s : fleas) s.jump = rnd::uniform(6, 14);  // replaces any hop under way
}

void Audience::update(double dt, double e) {
    for (Spectator& s : fleas) {
        s.timer -= dt;
        if (s.timer <= 0) {
            if (rnd::chance(e)) s.jump = 4 + 8 * e;  // replaces, never adds to, the current hop
            // Redrawn whether or not the flea hopped. At e = 0.5 a hop starts at 8 px and shows as
            // 6.96 after this frame's decay.
            s.timer = rnd::uniform(0.2, 1.0);
        }
        s.jump *= HOP_DECAY;
    }
}

void Audience::draw(Canvas& cv) const {
    for (const Spectator& s : fleas) {
        const double px = s.x;
        const double py = s.y - s.jump;
        cv.oval(px - 3, py - 2.5, px + 3, py + 2.5, {.fill = C_FLEA, .outline = ""});
        cv.oval(px + 2, py - 3.5, px + 5, py - 0.5, {.fill = C_FLEA_LT, .outline = ""});
        cv.oval(px + 3, py - 3.2, px + 4.4, py - 1.8, {.fill = C_EYE_W, .outline = ""});
    }
}
