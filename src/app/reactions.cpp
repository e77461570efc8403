// The stage's immediate answers to the user's input: a click explodes, keystrokes burst over
// the acts, fast mouse motion lights the banner and spins the keys.

#include <algorithm>

#include "app/show.h"
#include "stage/palette.h"
#include "stage/random.h"

void Show::_on_click() {
    const double cx = rnd::uniform(0.2 * sw, 0.8 * sw);
    const double cy = gy * 0.5;  // the blast is placed over the stage, not at the pointer
    shockwaves.emplace_back(cx, cy, C_CLICK_RING, 180, 300);
    particles.click_burst(cx, cy, 25);
    std::string_view word = rnd::pick(CLICK_WORDS);
    floaters.emplace_back(cx + rnd::uniform(-40, 40), cy - 10, std::string(word), "#FFDD00", 14);
    ground_flash = 1.0;
    banner_glow = 1.0;
    cannon.force_fire();
    wl.jolt(1.0);
    wr.jolt(1.0);
    for (Audience* aud : auds) aud->on_click();
    tightrope.on_input(1.0);
    trapeze.on_input(1.0);
    unicycle.on_input(1.0);
}

void Show::_on_keystrokes(int count) {
    for (int i = 0; i < count; ++i) {
        const std::array<double, 5> spots = {
            tightrope.x + tightrope.w * tightrope.pos,  // the tightrope walker
            trapeze.x + trapeze.w * 0.5,               // middle of the trapeze rig
            cannon.cx_pos,
            strong.x,
            unicycle.fx,
        };
        const double ax = rnd::pick(spots);
        const double ay = gy - rnd::uniform(20, 60);
        particles.key_burst(ax, ay, 5);
        std::string_view word = rnd::pick(KEY_WORDS);
        floaters.emplace_back(ax + rnd::uniform(-15, 15), ay - 5, std::string(word), "#FFFFAA", 8);
    }
    ground_flash = std::max(ground_flash, 0.4 * std::min(count, 3));
    banner_glow = std::max(banner_glow, 0.3);
    wl.jolt(0.3 * count);
    wr.jolt(0.3 * count);
    for (int i = 0; i < count; ++i) strong.on_keystroke();
    tightrope.on_input(0.3 * count);
    unicycle.on_input(0.2 * count);
}

void Show::_on_mouse_move(double speed) {
    if (speed <= 15) return;  // px per frame: slower motion changes nothing
    banner_glow = std::max(banner_glow, std::min(speed / 100, 0.5));
    wl.jolt(std::min(speed / 200, 0.5));
    wr.jolt(std::min(speed / 200, 0.5));
}
