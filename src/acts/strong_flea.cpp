#include "acts/strong_flea.h"

#include <algorithm>
#include <cmath>

#include "painters/flea.h"
#include "stage/clock.h"
#include "stage/palette.h"
#include "stage/random.h"

namespace {

constexpr double PUMP_DECAY = 0.8;        // per frame
constexpr double PUMP_KICK = 6.0;         // px, bar jerk of a keystroke
constexpr double KEY_LIFT = 0.08;         // lift gained per keystroke while rising
constexpr double REST_TIME = 1.0;         // s held at the top before lowering
constexpr double LOWER_FACTOR = 0.4;      // lowering speed as a share of the lifting speed
constexpr double SHAKE_RATE = 15.0;       // rad/s of the wall clock
constexpr double SHAKE_AMPLITUDE = 3.0;   // px at lift 0
constexpr double SPARKLE_LIFT = 0.85;     // bar sparkles above this lift
constexpr double SPARKLE_CHANCE = 0.3;    // per frame

}  // namespace

StrongFleaAct::StrongFleaAct(double x0, double y0) : x(x0), y(y0) {}

void StrongFleaAct::update(double dt, double e) {
    phase += 2 * dt;  // two leg cycles per second
    pump *= PUMP_DECAY;
    const double spd = 0.05 + 0.9 * e;  // lift per second: 20 s for a rise at e = 0
    if (up) {
        lift += spd * dt;
        // The shake follows the wall clock, not dt, and fades to nothing at the top; it uses the
        // lift before clamping.
        wobble = std::sin(SHAKE_RATE * clk::wall_now()) * (1 - lift) * SHAKE_AMPLITUDE;
        if (lift >= 1) {
            lift = 1;
            up = false;
            rest = 0;
        }
    } else {
        // Resting, then lowering; the bar keeps the last rising shake value.
        rest += dt;
        if (rest > REST_TIME) {
            lift -= LOWER_FACTOR * spd * dt;
            if (lift <= 0) {
                lift = 0;
                up = true;
            }
        }
    }
}

void StrongFleaAct::draw(Canvas& cv, Particles& parts) const {
    cv.rectangle(x - 22, y - 2, x + 22, y + 3, {.fill = C_PLATFORM, .outline = ""});
    draw_flea(cv, x, y - 11, 1, phase, 1.0, false);

    const double lh = 5 + 22 * lift + pump;  // px above the low bar position's base
    const double by = y - 15 - lh + wobble;  // px, the bar's y
    cv.line({x - 24, by, x + 24, by}, {.fill = "#999", .width = 2});
    // Each weight: a broad 8x12 block with a tall 6x16 block over it, centred on the bar's end.
    cv.rectangle(x - 28, by - 6, x - 20, by + 6, {.fill = "#666", .outline = "#555"});
    cv.rectangle(x - 27, by - 8, x - 21, by + 8, {.fill = "#777", .outline = "#666"});
    cv.rectangle(x + 20, by - 6, x + 28, by + 6, {.fill = "#666", .outline = "#555"});
    cv.rectangle(x + 21, by - 8, x + 27, by + 8, {.fill = "#777", .outline = "#666"});

    if (lift > SPARKLE_LIFT && rnd::chance(SPARKLE_CHANCE)) parts.sparkle(x, by - 6, 2);
}

void StrongFleaAct::on_keystroke() {
    pump = PUMP_KICK;  // set, not added
    if (up) lift = std::min(1.0, lift + KEY_LIFT);
}
