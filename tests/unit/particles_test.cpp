/*
 * Checks the particle effects from birth to death: emitters append to the list ps, update ages,
 * moves and thins it, and draw turns what is left into canvas items. Tests of motion and drawing
 * put particles into ps by hand, so the expected numbers can be worked out exactly. Tests of the
 * emitters feed in scripted random draws, which makes the number and order of draws part of what
 * is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "effects/particles.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

class ParticlesTest : public ::testing::Test {
protected:
    ScriptedRandom rng;  // past its script every draw is 0.5
};

// The position uses the velocity from before the update: 100 + 30 * 0.1 = 103 and 50 - 40 * 0.1 =
// 46. Gravity then adds 80 * 0.1 to vy, giving -32, while the damping factor 0.97 touches vx
// alone: 30 * 0.97 = 29.1.
TEST_F(ParticlesTest, OneUpdateMovesWithOldVelocityThenAppliesGravityAndDamping) {
    Particles parts;
    parts.ps.emplace_back(100, 50, 30, -40, 1.0, C_GOLD, 2, 'c');
    parts.update(0.1);
    ASSERT_EQ(parts.ps.size(), 1u);
    const Particle& p = parts.ps[0];
    EXPECT_NEAR(p.x, 103, 1e-9);
    EXPECT_NEAR(p.y, 46, 1e-9);
    EXPECT_NEAR(p.vx, 29.1, 1e-9);
    EXPECT_NEAR(p.vy, -32, 1e-9);
    EXPECT_NEAR(p.life, 0.9, 1e-9);
    EXPECT_DOUBLE_EQ(p.maxl, 1.0);
}

TEST_F(ParticlesTest, DampingAppliesOncePerUpdateWhateverTheStep) {
    Particles parts;
    parts.ps.emplace_back(0, 0, 100, 0, 1.0, C_GOLD, 2, 'c');
    parts.ps.emplace_back(0, 0, 100, 0, 1.0, C_GOLD, 2, 'c');
    parts.update(0.01);
    // A step of 0.01 still costs vx 3 %, while gravity scales with time: 80 * 0.01 = 0.8. A
    // different frame rate therefore changes how fast particles slow down.
    EXPECT_NEAR(parts.ps[0].vx, 97, 1e-9);
    EXPECT_NEAR(parts.ps[0].vy, 0.8, 1e-9);
}

TEST_F(ParticlesTest, DyingParticlesAreDroppedUnmovedAndSurvivorsKeepTheirOrder) {
    Particles parts;
    parts.ps.emplace_back(1, 0, 10, 10, 1.0, "#000001", 2, 'c');
    parts.ps.emplace_back(2, 0, 10, 10, 0.05, "#000002", 2, 'c');
    parts.ps.emplace_back(3, 0, 10, 10, 0.1, "#000003", 2, 'c');  // exactly used up: also dies
    parts.ps.emplace_back(4, 0, 10, 10, 0.5, "#000004", 2, 'c');
    // Life is reduced before the test for death: 0.05 and 0.1 fall to zero or below and go, 1.0
    // and 0.5 stay. The last one still moves, from 4 to 4 + 10 * 0.1 = 5.
    parts.update(0.1);
    ASSERT_EQ(parts.ps.size(), 2u);
    EXPECT_EQ(parts.ps[0].color, Colour("#000001"));
    EXPECT_EQ(parts.ps[1].color, Colour("#000004"));
    EXPECT_NEAR(parts.ps[1].x, 5, 1e-9);

    // Looked at alone, the dying one is gone without having moved in its last update.
    Particles one;
    one.ps.emplace_back(100, 50, 30, -40, 0.05, C_GOLD, 2, 'c');
    one.update(0.1);
    EXPECT_TRUE(one.ps.empty());
}

TEST_F(ParticlesTest, DrawnHalfSizeShrinksWithLifeDownToThirtyPercent) {
    struct Case {
        double life;
        double half;
    };
    // Half size is sz times the share of life left, with that share held at 0.3 or more: 3 * 0.5 =
    // 1.5, but 0.1 is lifted to 0.3 and gives 0.9.
    const Case cases[] = {{1.0, 3.0}, {0.5, 1.5}, {0.3, 0.9}, {0.1, 0.9}, {0.001, 0.9}};
    for (const Case& k : cases) {
        Particles parts;
        parts.ps.emplace_back(10, 20, 0, 0, 1.0, C_GOLD, 3, 'c');
        // Set after construction so that maxl stays 1.0; a shorter life passed to the constructor
        // would count as full.
        parts.ps[0].life = k.life;
        Canvas cv;
        parts.draw(cv);
        ASSERT_EQ(cv.items.size(), 1u) << k.life;
        expect_coords(cv, 0, {10 - k.half, 20 - k.half, 10 + k.half, 20 + k.half});
    }
}

TEST_F(ParticlesTest, ShapesAreCrossChipAndDiscInListOrder) {
    Particles parts;
    parts.ps.emplace_back(10, 20, 0, 0, 1.0, "#111111", 2, 's');
    parts.ps.emplace_back(30, 40, 0, 0, 1.0, "#222222", 5, 'r');
    parts.ps.emplace_back(50, 60, 0, 0, 1.0, "#333333", 4, 'c');
    parts.ps.emplace_back(70, 80, 0, 0, 1.0, "#444444", 1, 'x');  // unknown shapes are discs
    Canvas cv;
    parts.draw(cv);
    ASSERT_EQ(cv.items.size(), 5u);

    EXPECT_EQ(cv.items[0].kind, ItemKind::line);  // horizontal stroke first
    expect_coords(cv, 0, {8, 20, 12, 20});
    EXPECT_EQ(cv.items[1].kind, ItemKind::line);
    expect_coords(cv, 1, {10, 18, 10, 22});
    for (int k : {0, 1}) {
        EXPECT_EQ(cv.items[k].fill(), Colour("#111111"));
        EXPECT_EQ(cv.items[k].style.width, 1.0);
    }

    EXPECT_EQ(cv.items[2].kind, ItemKind::rectangle);
    // The chip is wider than tall: 5 to either side, but 0.6 * 5 = 3 above and below.
    expect_coords(cv, 2, {25, 37, 35, 43});
    EXPECT_EQ(cv.items[2].fill(), Colour("#222222"));
    EXPECT_TRUE(cv.items[2].outline().empty());

    for (std::size_t k : {3u, 4u}) {
        EXPECT_EQ(cv.items[k].kind, ItemKind::oval);
        EXPECT_TRUE(cv.items[k].outline().empty());
    }
    expect_coords(cv, 3, {46, 56, 54, 64});
    EXPECT_EQ(cv.items[3].fill(), Colour("#333333"));
    EXPECT_EQ(cv.items[4].fill(), Colour("#444444"));
    for (const Item& item : cv.items) EXPECT_EQ(cv.tag_of(item), "f");
}

TEST_F(ParticlesTest, TinyPuffIsSkippedBelowFourTenthsOfAPixelButStaysAlive) {
    Particles parts;
    parts.ps.emplace_back(0, 0, 0, 0, 1.0, "#FFA500", 1.0, 'c');
    parts.ps[0].life = 0.4;
    Canvas cv;
    parts.draw(cv);
    EXPECT_EQ(cv.items.size(), 1u);  // exactly 0.4 px is still drawn

    parts.ps[0].life = 0.35;
    cv.clear();
    parts.draw(cv);
    EXPECT_TRUE(cv.items.empty());
    EXPECT_EQ(parts.ps.size(), 1u);

    // The smallest sparkle (1.5) is drawn to its end at 30 %.
    parts.ps[0].sz = 1.5;
    // The floor gives 1.5 * 0.3 = 0.45, just over the 0.4 limit, however little life is left.
    parts.ps[0].life = 1e-6;
    cv.clear();
    parts.draw(cv);
    ASSERT_EQ(cv.items.size(), 1u);
    expect_coords(cv, 0, {-0.45, -0.45, 0.45, 0.45});
}

// What each emitter should give when its draws are all 0, so that every range shows its lower end.
// The bias is the upward speed taken off vy, as y grows downwards.
struct Emitter {
    const char* name;
    std::function<void(Particles&, int)> emit;
    std::size_t draws;  // random draws per particle
    double speed_lo, bias, life_lo, sz_lo;
    Colour first_colour;
    char shape;  // with every draw 0; click_burst picks "s"
};

std::vector<Emitter> emitters() {
    return {
        {"sparkle", [](Particles& p, int n) { p.sparkle(100, 50, n); }, 7, 20, 25, 0.4, 1.5, C_GOLD, 's'},
        {"confetti", [](Particles& p, int n) { p.confetti(100, 50, n); }, 5, 40, 50, 1.0, 2.5, C_BUNTING[0], 'r'},
        {"puff", [](Particles& p, int n) { p.puff(100, 50, n); }, 4, 10, 0, 0.2, 1.0, "#FFA500", 'c'},
        {"key_burst", [](Particles& p, int n) { p.key_burst(100, 50, n); }, 5, 30, 40, 0.3, 2.0, C_KEY_FLASH, 's'},
        {"click_burst", [](Particles& p, int n) { p.click_burst(100, 50, n); }, 6, 50, 60, 0.6, 2.0, C_GOLD, 's'},
    };
}

TEST_F(ParticlesTest, EachEmitterTakesItsLowerBoundsFromZeroDraws) {
    for (const Emitter& em : emitters()) {
        rng.script.assign(3 * em.draws, 0.0);
        rng.drawn = 0;
        Particles parts;
        em.emit(parts, 3);
        ASSERT_EQ(parts.ps.size(), 3u) << em.name;
        EXPECT_EQ(rng.drawn, 3 * em.draws) << em.name;
        for (const Particle& p : parts.ps) {
            // The sparkle's jitter of u = 0 is -3 px on both axes; the others start on the point.
            const double shift = std::string(em.name) == "sparkle" ? -3.0 : 0.0;
            EXPECT_DOUBLE_EQ(p.x, 100 + shift) << em.name;
            EXPECT_DOUBLE_EQ(p.y, 50 + shift) << em.name;
            EXPECT_DOUBLE_EQ(p.vx, em.speed_lo) << em.name;  // direction 0: straight right
            EXPECT_DOUBLE_EQ(p.vy, -em.bias) << em.name;
            EXPECT_DOUBLE_EQ(p.life, em.life_lo) << em.name;
            EXPECT_DOUBLE_EQ(p.maxl, em.life_lo) << em.name;
            EXPECT_DOUBLE_EQ(p.sz, em.sz_lo) << em.name;
            EXPECT_EQ(p.color, em.first_colour) << em.name;
            EXPECT_EQ(p.shape, em.shape) << em.name;
        }
    }
}

TEST_F(ParticlesTest, NothingIsEmittedOrDrawnForZeroOrNegativeCounts) {
    for (const Emitter& em : emitters()) {
        for (int n : {0, -1}) {
            rng.drawn = 0;
            Particles parts;
            em.emit(parts, n);
            EXPECT_TRUE(parts.ps.empty()) << em.name << " " << n;
            // A draw taken for a particle that is not made would shift the values that later
            // particles get.
            EXPECT_EQ(rng.drawn, 0u) << em.name << " " << n;
        }
    }
}

TEST_F(ParticlesTest, DefaultCountsAndPuffColour) {
    Particles parts;
    parts.sparkle(0, 0);
    // The sizes are running totals: 3 sparkles, then 12 confetti, 4 puffs, 6 for a key and 20 for
    // a click. The puffs therefore sit at 15 to 18.
    EXPECT_EQ(parts.ps.size(), 3u);
    parts.confetti(0, 0);
    EXPECT_EQ(parts.ps.size(), 15u);
    parts.puff(0, 0);
    EXPECT_EQ(parts.ps.size(), 19u);
    parts.key_burst(0, 0);
    EXPECT_EQ(parts.ps.size(), 25u);
    parts.click_burst(0, 0);
    EXPECT_EQ(parts.ps.size(), 45u);
    for (std::size_t k = 15; k < 19; ++k) EXPECT_EQ(parts.ps[k].color, Colour("#FFA500"));
}

TEST_F(ParticlesTest, SparkleDrawsDirectionSpeedJitterLifeColourSizeInThatOrder) {
    // A draw u becomes low + u * span: speed 20 + 0.5 * 30 = 35, y jitter -3 + 0.75 * 6 = 1.5,
    // size 1.5 + 0.9 * 1.5 = 2.85. The unequal jitter draws show that x is taken before y.
    rng.script = {0.25, 0.5, 0.0, 0.75, 0.5, 0.5, 0.9};
    Particles parts;
    parts.sparkle(100, 50, 1);
    ASSERT_EQ(parts.ps.size(), 1u);
    const Particle& p = parts.ps[0];
    // The full turn is 6.283, not 2 pi; the difference would exceed the 1e-12 tolerance.
    const double a = 0.25 * 6.283;
    EXPECT_DOUBLE_EQ(p.x, 97);    // x jitter -3
    EXPECT_DOUBLE_EQ(p.y, 51.5);  // y jitter +1.5
    EXPECT_NEAR(p.vx, std::cos(a) * 35, 1e-12);
    EXPECT_NEAR(p.vy, std::sin(a) * 35 - 25, 1e-12);
    EXPECT_DOUBLE_EQ(p.life, 0.6);
    EXPECT_EQ(p.color, Colour("#FFF8DC"));
    EXPECT_NEAR(p.sz, 2.85, 1e-12);
    EXPECT_EQ(p.shape, 's');
}

TEST_F(ParticlesTest, ClickBurstPicksItsShapeLast) {
    // direction, speed, life, colour (last of nine), size, shape ("r").
    rng.script = {0.5, 0.5, 0.5, 0.99, 0.5, 0.4, /* second particle: */ 0, 0, 0, 4.0 / 9, 0, 0.9};
    Particles parts;
    parts.click_burst(10, 20, 2);
    ASSERT_EQ(parts.ps.size(), 2u);
    const Particle& p = parts.ps[0];
    EXPECT_DOUBLE_EQ(p.x, 10);
    EXPECT_DOUBLE_EQ(p.y, 20);
    EXPECT_NEAR(p.vx, std::cos(0.5 * 6.283) * 95, 1e-12);
    EXPECT_NEAR(p.vy, std::sin(0.5 * 6.283) * 95 - 60, 1e-12);
    EXPECT_DOUBLE_EQ(p.life, 0.9);
    // The colour draw 0.99 * 9 = 8.91 picks index 8, the last bunting colour; the second
    // particle's 4.0 / 9 picks index 4, the first bunting colour. Shape draws of 0.4 and 0.9 give
    // r and c.
    EXPECT_EQ(p.color, C_BUNTING[4]);
    EXPECT_DOUBLE_EQ(p.sz, 3.5);
    EXPECT_EQ(p.shape, 'r');
    EXPECT_EQ(parts.ps[1].color, C_BUNTING[0]);  // fifth of the nine
    EXPECT_EQ(parts.ps[1].shape, 'c');
}

TEST_F(ParticlesTest, NewParticlesAreAppendedAndDrawnOnTop) {
    Particles parts;
    parts.ps.emplace_back(0, 0, 0, 0, 1.0, "#000001", 2, 'c');
    rng.script.assign(5, 0.0);
    parts.confetti(5, 5, 1);
    ASSERT_EQ(parts.ps.size(), 2u);
    Canvas cv;
    parts.draw(cv);
    ASSERT_EQ(cv.items.size(), 2u);
    EXPECT_EQ(cv.items[0].fill(), Colour("#000001"));
    EXPECT_EQ(cv.items[1].kind, ItemKind::rectangle);
}

TEST_F(ParticlesTest, EveryParticleIsGoneWithinItsLongestLife) {
    // Draws past the fixture's script are all 0.5 and would give equal lives within a burst. A
    // seeded generator spreads them, and the fixed seed repeats the same run.
    rnd::set_source({});
    rnd::seed(7);
    Particles parts;
    parts.confetti(0, 0, 50);
    parts.click_burst(0, 0, 50);
    std::size_t last = parts.ps.size();
    int frames = 0;
    // The frame cap ends the loop if a particle never dies; the check for an empty list then
    // fails.
    while (!parts.ps.empty() && frames < 100) {
        parts.update(1.0 / 30);
        EXPECT_LE(parts.ps.size(), last);
        last = parts.ps.size();
        ++frames;
    }
    EXPECT_TRUE(parts.ps.empty());
    EXPECT_LE(frames, 55);  // 1.8 s at 30 frames per second, plus rounding
}

}  // namespace
