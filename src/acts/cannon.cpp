#include "acts/cannon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "painters/flea.h"
#include "stage/palette.h"
#include "stage/random.h"

namespace {

constexpr double LOAD_TIME = 1.5;       // loading progress at which the cannon is ready
constexpr double LAND_TIME = 1.5;       // s in the net before loading again
constexpr double FORCED = 99;           // timer value after force_fire: flea at the top of the barrel
constexpr double FIRE_ENERGY = 0.08;    // the cannon fires only above this energy
constexpr double FLASH_TIME = 0.2;      // s of muzzle flash
constexpr double FLASH_R = 18;          // px, flash radius at the shot
constexpr double RECOIL = 8;            // px, kick at the shot
constexpr double FLEA_GRAVITY = 190;    // px/s^2
constexpr double BARREL = 26;           // px, breech to muzzle
constexpr double START = 22;            // px along the barrel where a flight starts

double radians(int degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

CannonAct::CannonAct(double x_, double y_, double w_)
    : x(x_), y(y_), w(w_), cx_pos(x_ + 30), cy_pos(y_ - 12), nx(x_ + w_ - 30), ny(y_ - 8) {}

void CannonAct::force_fire() {
    if (state == CannonState::load || state == CannonState::ready) {
        state = CannonState::ready;
        timer = FORCED;
    }
}

void CannonAct::update(double dt, double e) {
    phase += 3 * dt;
    flash = std::max(0.0, flash - dt);
    recoil *= 0.85;  // per frame

    switch (state) {
        case CannonState::load:
            timer += dt * (0.5 + 1.2 * e);
            if (timer > LOAD_TIME) {
                state = CannonState::ready;
                timer = 0;
            }
            break;
        case CannonState::ready:
            if (e > FIRE_ENERGY) {
                double ar = radians(angle);
                double speed = 240 + 140 * e;  // px/s
                fx = cx_pos + START * std::cos(ar);
                fy = cy_pos + START * std::sin(ar);
                fvx = speed * std::cos(ar);
                fvy = speed * std::sin(ar);
                state = CannonState::fly;
                flash = FLASH_TIME;
                recoil = RECOIL;
            }
            break;
        case CannonState::fly:
            fx += fvx * dt;
            fy += fvy * dt;
            fvy += FLEA_GRAVITY * dt;
            if (std::abs(fx - nx) < 22 && fy > ny - 18) {
                state = CannonState::land;
                timer = 0;
                fx = nx;
                fy = ny - 10;
            }
            // Lost below the stage or past the act; a flea just put in the net is never lost.
            if (state == CannonState::fly && (fy > y + 30 || fx > x + w + 60)) {
                state = CannonState::load;
                timer = 0;
            }
            break;
        case CannonState::land:
            timer += dt;
            if (timer > LAND_TIME) {
                state = CannonState::load;
                timer = 0;
            }
            break;
    }
}

void CannonAct::draw(Canvas& cv, Particles& parts) const {
    const double ar = radians(angle);
    const double ca = std::cos(ar);
    const double sa = std::sin(ar);
    // The recoil moves the cannon back and down along the barrel's line; the net stays.
    const double cx = cx_pos - ca * recoil;
    const double cy = cy_pos - sa * recoil;
    const double bx = cx + BARREL * ca;
    const double by = cy + BARREL * sa;

    cv.line({cx, cy, bx, by}, {.fill = C_CANNON, .width = 10});
    cv.line({cx, cy, bx, by}, {.fill = C_CANNON_DK, .width = 6});
    cv.oval(cx - 10, cy, cx + 10, cy + 14, {.fill = C_CANNON, .outline = C_CANNON_DK});
    cv.oval(cx - 7, cy + 4, cx + 7, cy + 14, {.fill = C_WHEEL, .outline = "#6B5335"});

    if (flash > 0) {
        double r = FLASH_R * flash / FLASH_TIME;
        cv.oval(bx - r, by - r, bx + r, by + r, {.fill = "#FFA500", .outline = C_GOLD, .width = 2});
        cv.oval(bx - 0.6 * r, by - 0.6 * r, bx + 0.6 * r, by + 0.6 * r, {.fill = "#FFDD44", .outline = ""});
        parts.sparkle(bx, by, 6);
    }

    cv.line({nx - 16, y, nx - 16, ny - 6}, {.fill = C_PLATFORM, .width = 2});
    cv.line({nx + 16, y, nx + 16, ny - 6}, {.fill = C_PLATFORM, .width = 2});
    for (int i = -16; i < 17; i += 6) cv.line({nx + i, ny - 6, nx + i, ny + 12}, {.fill = C_ROPE, .width = 1});
    for (int j = -6; j < 13; j += 5) cv.line({nx - 16, ny + j, nx + 16, ny + j}, {.fill = C_ROPE, .width = 1});

    switch (state) {
        case CannonState::load:
        case CannonState::ready: {
            double along = 5 + 12 * std::min(1.0, timer / LOAD_TIME);  // px from the breech
            draw_flea(cv, cx + ca * along, cy + sa * along, 1, phase, 0.7);
            break;
        }
        case CannonState::fly:
            draw_flea(cv, fx, fy, 1, 3 * phase, 0.8);
            if (rnd::chance(0.6)) parts.puff(fx, fy, 2);
            break;
        case CannonState::land: {
            double bounce = std::abs(std::sin(8 * timer)) * 6;  // px
            draw_flea(cv, fx, fy - bounce, -1, 2 * phase, 0.85, true);
            if (timer < 0.5 && rnd::chance(0.5)) parts.confetti(fx, fy - 15, 3);
            break;
        }
    }
}
