#include "effects/particles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "stage/palette.h"
#include "stage/random.h"

namespace {

constexpr double FULL_TURN = 6.283;   // rad, the emitters' full turn
constexpr double GRAVITY = 80.0;      // px/s^2, downward
constexpr double VX_DAMPING = 0.97;   // per update, whatever dt is
constexpr double MIN_SCALE = 0.3;     // a shape never shrinks below 30 % of its size
constexpr double MIN_DRAWN = 0.4;     // px, smaller half-sizes are not drawn

constexpr std::array<Colour, 3> SPARKLE_COLOURS = {C_GOLD, "#FFF8DC", "#FFFACD"};
constexpr std::array<Colour, 3> KEY_COLOURS = {C_KEY_FLASH, C_GOLD, "#FFFFFF"};
constexpr std::array<Colour, 9> CLICK_COLOURS = {C_GOLD,       "#FF6600",    "#FFAA00",
                                                 "#FFFFFF",    C_BUNTING[0], C_BUNTING[1],
                                                 C_BUNTING[2], C_BUNTING[3], C_BUNTING[4]};
constexpr std::array<char, 3> CLICK_SHAPES = {'s', 'r', 'c'};

// One emitter's ranges. With no palette the burst takes the caller's single colour without a draw;
// a shape of 0 is picked per particle from CLICK_SHAPES.
struct Burst {
    double speed_lo, speed_hi;  // px/s
    double bias;                // px/s, subtracted from vy
    double life_lo, life_hi;    // s
    double sz_lo, sz_hi;        // px, half-size at full life
    std::span<const Colour> palette;
    char shape;
    bool jitter;                // start point shifted by up to 3 px in each axis
};

constexpr double JITTER = 3.0;  // px

// Appends n particles, drawing for each: direction, speed, (jitter x, y), life, colour, size, shape.
void emit(std::vector<Particle>& ps, double x, double y, int n, const Burst& b, Colour colour = {}) {
    for (int k = 0; k < n; ++k) {
        const double a = rnd::uniform(0.0, FULL_TURN);
        const double s = rnd::uniform(b.speed_lo, b.speed_hi);
        double px = x;
        double py = y;
        if (b.jitter) {
            px += rnd::uniform(-JITTER, JITTER);
            py += rnd::uniform(-JITTER, JITTER);
        }
        const double vx = std::cos(a) * s;
        const double vy = std::sin(a) * s - b.bias;
        const double life = rnd::uniform(b.life_lo, b.life_hi);
        const Colour c = b.palette.empty() ? colour : rnd::pick(b.palette);
        const double sz = rnd::uniform(b.sz_lo, b.sz_hi);
        const char shape = b.shape != 0 ? b.shape : rnd::pick(CLICK_SHAPES);
        ps.emplace_back(px, py, vx, vy, life, c, sz, shape);
    }
}

}  // namespace

Particle::Particle(double x_, double y_, double vx_, double vy_, double life_, Colour color_, double sz_,
                   char shape_)
    : x(x_), y(y_), vx(vx_), vy(vy_), life(life_), maxl(life_), color(color_), sz(sz_), shape(shape_) {}

void Particles::sparkle(double x, double y, int n) {
    emit(ps, x, y, n, {20, 50, 25, 0.4, 0.8, 1.5, 3.0, SPARKLE_COLOURS, 's', true});
}

void Particles::confetti(double x, double y, int n) {
    emit(ps, x, y, n, {40, 100, 50, 1.0, 1.8, 2.5, 5, C_BUNTING, 'r', false});
}

void Particles::puff(double x, double y, int n, Colour color) {
    emit(ps, x, y, n, {10, 25, 0, 0.2, 0.5, 1, 2, {}, 'c', false}, color);
}

void Particles::key_burst(double x, double y, int n) {
    emit(ps, x, y, n, {30, 70, 40, 0.3, 0.6, 2, 4, KEY_COLOURS, 's', false});
}

void Particles::click_burst(double x, double y, int n) {
    emit(ps, x, y, n, {50, 140, 60, 0.6, 1.2, 2, 5, CLICK_COLOURS, 0, false});
}

// Compacts the survivors in place, keeping their order; a particle that dies does not move.
void Particles::update(double dt) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        Particle& p = ps[i];
        p.life -= dt;
        if (p.life <= 0) continue;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.vy += GRAVITY * dt;
        p.vx *= VX_DAMPING;
        if (kept != i) ps[kept] = p;
        ++kept;
    }
    ps.erase(ps.begin() + static_cast<std::ptrdiff_t>(kept), ps.end());
}

void Particles::draw(Canvas& c) const {
    for (const Particle& p : ps) {
        const double a = p.life / p.maxl;
        const double s = p.sz * std::max(MIN_SCALE, a);
        if (s < MIN_DRAWN) continue;
        if (p.shape == 's') {
            c.line({p.x - s, p.y, p.x + s, p.y}, {.fill = p.color});
            c.line({p.x, p.y - s, p.x, p.y + s}, {.fill = p.color});
        } else if (p.shape == 'r') {
            c.rectangle(p.x - s, p.y - 0.6 * s, p.x + s, p.y + 0.6 * s, {.fill = p.color, .outline = ""});
        } else {
            c.oval(p.x - s, p.y - s, p.x + s, p.y + s, {.fill = p.color, .outline = ""});
        }
    }
}
