#include "app/show.h"

#include <algorithm>
#include <cmath>

#include "stage/layout.h"
#include "stage/palette.h"
#include "stage/random.h"

namespace {

constexpr double MAX_DT = 0.1;          // s: a stall advances the show by at most this
constexpr double FLASH_DECAY = 0.88;    // per frame
constexpr double GLOW_DECAY = 0.92;     // per frame
constexpr double SPARKLE_FROM = 0.35;   // energy above which ambient sparkles may appear
constexpr double MOUSE_REACT = 8.0;     // px per frame of cursor travel that calls the motion reaction
constexpr std::size_t PARTICLES_KEPT = 512;  // room reserved up front: a steady storm keeps ~200 alive

double section(int sw) { return sw / 7.0; }  // px, one of the seven stage sections

}  // namespace

// The layout: keys beside both ends, five acts over sections 0.4 .. 6.5, and three audience
// rows on the ground in front of the gaps between acts.
Show::Show(InputServices& input, int sw_px, double now)
    : sw(sw_px),
      energy(input),
      last_t(now),
      gy(GROUND_Y),
      wl(45, gy - 35),
      wr(sw - 45, gy - 35),
      tightrope(0.4 * section(sw), gy, 1.3 * section(sw)),
      trapeze(1.8 * section(sw), gy, 1.3 * section(sw)),
      cannon(3.2 * section(sw), gy, 1.3 * section(sw)),
      strong(4.8 * section(sw), gy),
      unicycle(5.4 * section(sw), gy, 1.1 * section(sw)),
      aud1(1.3 * section(sw), gy + 2, 5, 55),
      aud2(3.1 * section(sw), gy + 2, 4, 45),
      aud3(5.1 * section(sw), gy + 2, 5, 55),
      auds{&aud1, &aud2, &aud3} {
    shockwaves.reserve(8);
    floaters.reserve(32);
    particles.ps.reserve(PARTICLES_KEPT);
}

void Show::_tick(double now, Canvas& cv) {
    _advance(_sample(now));
    _draw(cv);
}

double Show::_sample(double now) {
    double dt = now - last_t;
    if (!(dt >= 0)) dt = 0;  // a clock set back (or not a number) gives a still frame
    dt = std::min(dt, MAX_DT);
    last_t = now;

    energy.poll(dt);
    return dt;
}

void Show::_advance(double dt) {
    const double e = energy.e();

    if (energy.clicked) _on_click();
    if (energy.new_keys > 0) _on_keystrokes(energy.new_keys);
    if (energy.mouse_speed > MOUSE_REACT) _on_mouse_move(energy.mouse_speed);

    ground_flash *= FLASH_DECAY;
    banner_glow *= GLOW_DECAY;

    for_each_act([&](auto& act) { act.update(dt, e); });
    wl.update(dt, e);
    wr.update(dt, e);
    for (Audience* aud : auds) aud->update(dt, e);

    particles.update(dt);
    for (auto& ring : shockwaves) ring.update(dt);
    std::erase_if(shockwaves, [](const Shockwave& ring) { return !ring.alive; });
    for (auto& word : floaters) word.update(dt);
    std::erase_if(floaters, [](const FloatingText& word) { return !word.alive; });

    if (e > SPARKLE_FROM && rnd::chance(e * 0.35)) {
        double x = rnd::uniform(60, sw - 60);
        double y = rnd::uniform(15, gy - 25);
        particles.sparkle(x, y, 1);
    }
}
