// Long random storms through the whole show, headless: keys, both buttons, cursor jumps of any
// size and a frame clock that stalls, jumps hours ahead or is set hours back. Whatever happens,
// every frame keeps the energy in range, draws only finite numbers and keeps the live effects
// within what their emitters and lifetimes allow.
//
// The storm is scripted by a generator of its own; the program's random source is only seeded,
// so a failure names the seed, the width and the frame that reproduce it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <sstream>
#include <string>

#include "app/show.h"
#include "fake_platform.h"
#include "stage/clock.h"
#include "stage/random.h"

namespace {

constexpr double MAX_DT = 0.1;           // s, the frame step's cap
constexpr double PARTICLE_LIFE = 1.8;    // s, the longest life any emitter gives (confetti)
constexpr double CLICK_LIFE = 1.2;       // s, the longest life of a click burst's particles
constexpr double KEY_LIFE = 0.6;         // s, the longest life of a key burst's particles
constexpr double WORD_LIFE = 1.2;        // s, a floating word's whole life
constexpr double RING_LIFE = 0.6;        // s, a click ring's 5 -> 180 px at 300 px/s, rounded up
constexpr int CLICK_PARTICLES = 25;      // a click's burst
constexpr int KEY_PARTICLES = 5;         // one keystroke's burst
// Per frame at most from the acts' emitters and the ambient sparkle: the muzzle flash 6, a
// flying flea's puff 2 or landing confetti 3, the lifted bar 2, the trapeze leap 2, ambient 1:
// 14, with a little room.
constexpr int OTHER_PARTICLES = 16;
constexpr double HOUR = 3600.0;          // s
constexpr int CURSOR_RANGE = 1000000;    // px, cursor jumps land anywhere within this of 0

// What one frame let loose: the reactions' emitters ran at most this often.
struct FrameLog {
    double dt;
    bool clicked;
    int new_keys;
};

class Storm : public ::testing::TestWithParam<int> {
protected:
    FakeInput input;
    InputServices services = input.services();
    Canvas cv;
    std::mt19937 script;  // the storm's own generator
    double wall = 1.7e9;  // s, the wall clock the strong flea's shake reads

    void SetUp() override {
        clk::set_wall_clock([this] { return wall; });
    }
    void TearDown() override { clk::set_wall_clock({}); }

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(script); }
    int integer(int a, int b) { return std::uniform_int_distribution<int>(a, b)(script); }
    bool chance(double p) { return uniform(0, 1) < p; }

    // Changes what the fake platform reports: keys (polled ones and others), buttons, cursor.
    void _move_input() {
        if (chance(0.3)) {
            for (int n = integer(1, 3); n > 0; --n) input.down.flip(static_cast<std::size_t>(integer(0, 255)));
        }
        if (chance(0.04))
            for (int vk : Energy::KEYS) input.press(vk);  // a hand on the keyboard
        if (chance(0.04)) input.down.reset();
        if (chance(0.25)) input.down.flip(VK_LBUTTON);
        if (chance(0.1)) input.down.flip(VK_RBUTTON);
        const double r = uniform(0, 1);
        if (r < 0.3) {
            input.cursor.x += integer(-40, 40);
            input.cursor.y += integer(-40, 40);
        } else if (r < 0.45) {
            input.cursor = {integer(-CURSOR_RANGE, CURSOR_RANGE), integer(-CURSOR_RANGE, CURSOR_RANGE)};
        } else if (r < 0.5) {
            input.cursor = {};
        }
    }

    // The next clock reading after `now`: mostly an ordinary step up to the cap, sometimes the
    // same reading, a stall past the cap, or hours forwards or backwards.
    double _next_clock(double now) {
        const double r = uniform(0, 1);
        if (r < 0.6) return now + uniform(0, MAX_DT);
        if (r < 0.7) return now;
        if (r < 0.75) return now + MAX_DT;
        if (r < 0.8) return now + uniform(MAX_DT, 10);
        if (r < 0.85) return now + uniform(1, 48) * HOUR;
        if (r < 0.9) return now - uniform(1, 48) * HOUR;
        return now + 1e-9;
    }

    // How many frames of `log` (the newest last) lie within `life` seconds of show time before
    // now, weighted by what each frame could emit.
    template <class Weight>
    static long _within(const std::deque<FrameLog>& log, double life, Weight weight) {
        long n = 0;
        double since = 0.0;  // s of show time after the frame looked at
        for (auto it = log.rbegin(); it != log.rend() && since <= life + 1e-6; ++it) {
            n += weight(*it);
            since += it->dt;
        }
        return n;
    }

    // The first broken invariant of the frame just drawn, or "".
    std::string _violation(const Show& show, const std::deque<FrameLog>& log) const {
        std::ostringstream why;
        const double e = show.energy.e();
        if (!(e >= 0 && e <= 1)) why << "e = " << e;
        if (!(show.energy.val >= 0 && show.energy.val <= show.energy.max_v)) why << "val = " << show.energy.val;
        for (double c : cv.coords)
            if (!std::isfinite(c)) {
                why << "a coordinate is " << c;
                break;
            }
        for (const Item& item : cv.items)
            if (!std::isfinite(item.style.width) || item.style.width <= 0 || item.style.font_size <= 0) {
                why << "an item has width " << item.style.width << ", font size " << item.style.font_size;
                break;
            }
        for (const Particle& p : show.particles.ps)
            if (!(p.life > 0 && p.life <= p.maxl && p.maxl <= PARTICLE_LIFE) || !std::isfinite(p.x) ||
                !std::isfinite(p.y)) {
                why << "a particle has life " << p.life << " of " << p.maxl << " at " << p.x << ", " << p.y;
                break;
            }
        for (const FloatingText& word : show.floaters)
            if (!(word.alive && word.life > 0 && word.life <= word.maxl && word.maxl <= WORD_LIFE)) {
                why << "a word has life " << word.life << " of " << word.maxl;
                break;
            }
        for (const Shockwave& ring : show.shockwaves)
            if (!(ring.alive && ring.r <= ring.max_r)) {
                why << "a ring has radius " << ring.r << " of " << ring.max_r;
                break;
            }

        const long particles =
            _within(log, CLICK_LIFE, [](const FrameLog& f) { return f.clicked ? CLICK_PARTICLES : 0; }) +
            _within(log, KEY_LIFE, [](const FrameLog& f) { return KEY_PARTICLES * f.new_keys; }) +
            _within(log, PARTICLE_LIFE, [](const FrameLog&) { return OTHER_PARTICLES; });
        const long words = _within(log, WORD_LIFE, [](const FrameLog& f) { return (f.clicked ? 1 : 0) + f.new_keys; });
        const long rings = _within(log, RING_LIFE, [](const FrameLog& f) { return f.clicked ? 1 : 0; });
        if (static_cast<long>(show.particles.ps.size()) > particles)
            why << show.particles.ps.size() << " particles, at most " << particles << " could live";
        if (static_cast<long>(show.floaters.size()) > words)
            why << show.floaters.size() << " words, at most " << words << " could live";
        if (static_cast<long>(show.shockwaves.size()) > rings)
            why << show.shockwaves.size() << " rings, at most " << rings << " could live";
        return why.str();
    }

    // Runs `frames` frames of a storm on a stage `sw` px wide; answers the first violation with
    // where it happened, or "".
    std::string _run(int sw, unsigned seed, int frames) {
        script.seed(seed);
        rnd::seed(seed);
        double now = uniform(0, 1e6);  // s, a steady clock's reading somewhere in a long uptime
        Show show(services, sw, now);
        std::deque<FrameLog> log;
        std::size_t most_particles = 0;
        for (int frame = 0; frame < frames; ++frame) {
            _move_input();
            const double before = show.last_t;
            now = _next_clock(now);
            wall += chance(0.05) ? uniform(-48, 48) * HOUR : uniform(0, MAX_DT);
            show._tick(now, cv);
            input.asked.clear();

            double dt = now - before;
            dt = dt >= 0 ? std::min(dt, MAX_DT) : 0.0;
            log.push_back({dt, show.energy.clicked, show.energy.new_keys});
            most_particles = std::max(most_particles, show.particles.ps.size());

            std::string why = _violation(show, log);
            if (!why.empty())
                return "seed " + std::to_string(seed) + ", width " + std::to_string(sw) + ", frame " +
                       std::to_string(frame) + ": " + why;
        }
        // The storm must have been a storm: the effects were busy at some point.
        if (most_particles < 100) return "only " + std::to_string(most_particles) + " particles at most: no storm";
        return "";
    }
};

TEST_P(Storm, EveryFrameStaysInRangeFiniteAndBounded) {
    const int sw = GetParam();
    for (unsigned seed : {1u, 2u, 3u}) EXPECT_EQ(_run(sw, seed * 7919u + static_cast<unsigned>(sw), 4000), "");
}

// The screen widths that matter: narrower than the acts need, common, and a wall of monitors.
INSTANTIATE_TEST_SUITE_P(ScreenWidths, Storm, ::testing::Values(60, 160, 320, 1920, 7680),
                         [](const ::testing::TestParamInfo<int>& width) { return std::to_string(width.param) + "px"; });

}  // namespace
