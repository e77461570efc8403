#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "acts/trapeze.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

constexpr double DT = 1.0 / 30;

class TrapezeTest : public ::testing::Test {
protected:
    ScriptedRandom rng;  // past its script every draw is 0.5
};

TEST_F(TrapezeTest, StartsSeatedOnTheLeftTrapezeWithBothPulledOut) {
    TrapezeAct act(0, 135, 200);
    EXPECT_EQ(act.bar_y, 70);
    EXPECT_EQ(act.t1x, 50);
    EXPECT_EQ(act.t2x, 150);
    EXPECT_EQ(act.rlen, 38);
    EXPECT_EQ(act.a1, -0.4);
    EXPECT_EQ(act.a2, 0.4);
    EXPECT_EQ(act.on, 1);
    EXPECT_FALSE(act.flying);
    EXPECT_EQ(act.cooldown, 0.0);
    EXPECT_EQ(act.t, 0.0);

    auto e1 = act._end(1);
    EXPECT_NEAR(e1.x, 50 - std::sin(0.4) * 38, 1e-12);
    EXPECT_NEAR(e1.y, 70 + std::cos(0.4) * 38, 1e-12);
    act.a1 = act.a2 = 0;
    for (int which : {2, 0, 3}) {  // anything but 1 is trapeze 2
        auto e2 = act._end(which);
        EXPECT_EQ(e2.x, 150);
        EXPECT_EQ(e2.y, 108);  // a bar hanging straight down
    }
}

TEST_F(TrapezeTest, MirrorImagesUntilAPushWithEqualSigns) {
    TrapezeAct act(0, 135, 200);
    for (int i = 0; i < 300; ++i) {
        act.update(DT, (i % 11) / 10.0);  // any energy, leaps included
        ASSERT_EQ(act.a2, -act.a1) << "update " << i;
        ASSERT_EQ(act.v2, -act.v1) << "update " << i;
    }
    struct Case {
        double u1, u2;  // the two sign draws, s1 first
        double dv1, dv2;
    };
    const Case cases[] = {
        {0.2, 0.7, -1.5, 1.5},  // signs differ: still a mirror
        {0.7, 0.2, 1.5, -1.5},
        {0.7, 0.7, 1.5, 1.5},   // equal: the mirror breaks
        {0.2, 0.2, -1.5, -1.5},
    };
    for (const Case& c : cases) {
        TrapezeAct pushed = act;
        rng.script = {c.u1, c.u2};
        rng.drawn = 0;
        pushed.on_input(1.0);
        EXPECT_EQ(rng.drawn, 2u);
        EXPECT_DOUBLE_EQ(pushed.v1, act.v1 + c.dv1);
        EXPECT_DOUBLE_EQ(pushed.v2, act.v2 + c.dv2);
        pushed.update(DT, 0.3);
        EXPECT_EQ(pushed.a2 == -pushed.a1, c.dv1 == -c.dv2) << c.u1 << " " << c.u2;
    }
}

TEST_F(TrapezeTest, SwingStepAddsGravityAndDriveThenDampsThenMoves) {
    struct Case {
        double e, t0, dt;
        double a1, v1, a2, v2;      // before the update
        double want_v1, want_v2;    // after it
    };
    // The drive reads the clock after it has advanced; trapeze 1 gets +drive, trapeze 2 -drive;
    // the damping factor 0.985 - 0.008 e is applied once, after the push.
    const Case cases[] = {
        {0.5, 0.0, 0.1, -0.4, 0.0, 0.4, 0.0,
         (4 * std::sin(0.4) + 0.6 * std::cos(0.22)) * 0.1 * 0.981,
         (-4 * std::sin(0.4) - 0.6 * std::cos(0.22)) * 0.1 * 0.981},
        {1.0, 1.0, 0.05, 0.3, 0.5, 0.0, -0.2,
         (0.5 + (-4 * std::sin(0.3) + 1.2 * std::cos(2.31)) * 0.05) * 0.977,
         (-0.2 - 1.2 * std::cos(2.31) * 0.05) * 0.977},
        {0.0, 2.0, 0.1, 0.2, -1.0, -0.1, 1.0,
         (-1.0 - 4 * std::sin(0.2) * 0.1) * 0.985,
         (1.0 + 4 * std::sin(0.1) * 0.1) * 0.985},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "e " << c.e << " t " << c.t0);
        TrapezeAct act(0, 135, 200);
        act.t = c.t0;
        act.a1 = c.a1;
        act.v1 = c.v1;
        act.a2 = c.a2;
        act.v2 = c.v2;
        act.cooldown = 0.05;  // less than dt: stops at 0, never below
        act.update(c.dt, c.e);
        EXPECT_NEAR(act.t, c.t0 + c.dt, 1e-12);
        EXPECT_NEAR(act.phase, 3 * c.dt, 1e-12);
        EXPECT_EQ(act.cooldown, 0.0);
        EXPECT_NEAR(act.v1, c.want_v1, 1e-12);
        EXPECT_NEAR(act.v2, c.want_v2, 1e-12);
        EXPECT_NEAR(act.a1, c.a1 + c.want_v1 * c.dt, 1e-12);  // moved with the new speed
        EXPECT_NEAR(act.a2, c.a2 + c.want_v2 * c.dt, 1e-12);
    }
}

TEST_F(TrapezeTest, AtLowEnergyTheFleaStaysSeatedAndAtZeroTheSwingDiesAway) {
    for (double e : {0.0, 0.1, 0.2}) {
        TrapezeAct act(0, 135, 200);
        double fastest = 0;
        for (int i = 0; i < 900; ++i) {
            act.update(DT, e);
            ASSERT_FALSE(act.flying) << "e " << e << " update " << i;
            fastest = std::max(fastest, std::abs(act.v1));
        }
        EXPECT_GT(fastest, 0.5);  // fast enough to leap, were the energy higher
        if (e == 0.0) {
            EXPECT_LT(std::abs(act.a1), 1e-3);
            EXPECT_LT(std::abs(act.v1), 1e-3);
        }
    }
}

TEST_F(TrapezeTest, LeapTestNeedsEnergyNoCooldownAndSpeedOfTheOwnTrapeze) {
    struct Case {
        double e, cooldown;
        int on;
        double v1, v2;
        bool leaps;
    };
    // dt 0 keeps the angles, so both bars hang straight down at x 50 and 150, y 108.
    const Case cases[] = {
        {0.5, 0.0, 1, 2.0, 0.0, true},
        {0.5, 0.0, 1, -2.0, 0.0, true},  // the direction of the swing does not matter
        {0.2, 0.0, 1, 2.0, 0.0, false},  // energy must be above 0.2
        {0.5, 0.1, 1, 2.0, 0.0, false},  // still cooling down
        {0.5, 0.0, 1, 0.5, 2.0, false},  // own trapeze too slow (0.5 damped below it)
        {0.5, 0.0, 2, 0.0, 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "e " << c.e << " cooldown " << c.cooldown << " on " << c.on);
        TrapezeAct act(0, 135, 200);
        act.a1 = act.a2 = 0;
        act.cooldown = c.cooldown;
        act.on = c.on;
        act.v1 = c.v1;
        act.v2 = c.v2;
        act.update(0.0, c.e);
        ASSERT_EQ(act.flying, c.leaps);
        if (!c.leaps) continue;
        // Aim 25 px above the other bar's middle, at 110 + 70 e = 145 px/s, then 35 px/s up.
        double side = c.on == 1 ? 1 : -1;
        double d = std::hypot(100, 25);
        EXPECT_EQ(act.on, c.on);
        EXPECT_DOUBLE_EQ(act.fx, c.on == 1 ? 50 : 150);
        EXPECT_DOUBLE_EQ(act.fy, 100);
        EXPECT_NEAR(act.fvx, side * 100 / d * 145, 1e-9);
        EXPECT_NEAR(act.fvy, -25 / d * 145 - 35, 1e-9);
        EXPECT_EQ(act.cooldown, 1.8);
    }
}

TEST_F(TrapezeTest, AimPointOnTheOwnBarLeapsStraightUp) {
    TrapezeAct act(0, 135, 200);
    act.t2x = act.t1x;  // the other bar 25 px below the own one, at the same x
    act.a1 = std::acos(-25.0 / 76);
    act.a2 = std::numbers::pi - act.a1;
    act.v1 = 2;
    act.update(0.0, 0.5);
    ASSERT_TRUE(act.flying);
    EXPECT_NEAR(act.fvx, 0, 1e-9);
    EXPECT_NEAR(act.fvy, -35, 1e-9);
}

TEST_F(TrapezeTest, FlightEndsByCatchOrFallAndNeverLeapsInTheSameUpdate) {
    struct Case {
        double fx, fy;  // the flea before the update; dt 0 keeps it there
        bool still_flying;
        int on_after;
    };
    // Seated on 1 and flying to 2, whose bar hangs at (150, 108). Everything else would leap.
    const Case cases[] = {
        {150, 108, false, 2},       // on the target's bar: caught
        {150 + 21.9, 108, false, 2},
        {150 + 22, 108, true, 1},   // 22 px away is not caught
        {50, 165, true, 1},         // exactly 30 px below the ground is still in the air
        {50, 165.01, false, 1},     // fallen: back on the trapeze it left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flea at " << c.fx << ", " << c.fy);
        TrapezeAct act(0, 135, 200);
        act.a1 = act.a2 = 0;
        act.v1 = act.v2 = 2;
        act.flying = true;
        act.fx = c.fx;
        act.fy = c.fy;
        act.update(0.0, 1.0);
        EXPECT_EQ(act.flying, c.still_flying);
        EXPECT_EQ(act.on, c.on_after);
        act.update(0.0, 1.0);  // a later update may leap again
        EXPECT_TRUE(act.flying);
    }
}

TEST_F(TrapezeTest, FlightMovesWithTheOldVelocityThenFalls) {
    TrapezeAct act(0, 135, 200);
    act.flying = true;
    act.fx = 60;
    act.fy = 90;
    act.fvx = 100;
    act.fvy = -50;
    act.update(0.1, 0.5);
    EXPECT_DOUBLE_EQ(act.fx, 70);
    EXPECT_DOUBLE_EQ(act.fy, 85);
    EXPECT_DOUBLE_EQ(act.fvy, -37);
}

TEST_F(TrapezeTest, LeapsAreAtLeastTheCooldownApartAndEndBothWays) {
    const double sec = 1280.0 / 7;  // the stage layout on a 1280 px screen
    TrapezeAct act(1.8 * sec, 135, 1.3 * sec);
    std::vector<double> leaps;
    int catches = 0, falls = 0;
    for (int i = 0; i < 30 * 120; ++i) {
        bool was_flying = act.flying;
        int was_on = act.on;
        act.update(DT, 0.5);
        if (!was_flying && act.flying) leaps.push_back(act.t);
        if (was_flying && !act.flying) (act.on == was_on ? falls : catches)++;
    }
    ASSERT_GE(leaps.size(), 10u);
    for (std::size_t i = 1; i < leaps.size(); ++i) EXPECT_GE(leaps[i] - leaps[i - 1], 1.8 - 1e-9);
    EXPECT_GT(catches, 0);
    EXPECT_GT(falls, 0);
}

TEST_F(TrapezeTest, DrawsBeamRopesBarsAndTheSeatedFlea) {
    TrapezeAct act(0, 135, 200);
    act.a1 = act.a2 = 0;
    act.phase = 0.25;
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    EXPECT_EQ(rng.drawn, 0u);
    EXPECT_TRUE(parts.ps.empty());
    ASSERT_EQ(cv.items.size(), 1u + 3u + 16u + 3u);

    expect_coords(cv, cv.items[0], {10, 70, 190, 70});
    EXPECT_EQ(cv.items[0].fill(), C_PLATFORM);
    EXPECT_EQ(cv.items[0].style.width, 3);
    for (std::size_t at : {1u, 20u}) {
        double cx = at == 1 ? 50 : 150;
        expect_coords(cv, cv.items[at], {cx - 8, 70, cx - 8, 108});
        expect_coords(cv, cv.items[at + 1], {cx + 8, 70, cx + 8, 108});
        expect_coords(cv, cv.items[at + 2], {cx - 8, 108, cx + 8, 108});
        EXPECT_EQ(cv.items[at].fill(), C_ROPE);
        EXPECT_EQ(cv.items[at].style.width, 1);
        EXPECT_EQ(cv.items[at + 2].fill(), C_GOLD);
        EXPECT_EQ(cv.items[at + 2].style.width, 2);
    }
    expect_flea(cv, 4, 50, 99, 1, 0.25, 0.85);

    // Swung out, the ropes stay parallel and the bar level and 16 px wide.
    act.a2 = 0.7;
    act.on = 2;
    cv.clear();
    act.draw(cv, parts);
    auto end = act._end(2);
    expect_coords(cv, cv.items[4], {142, 70, end.x - 8, end.y});
    expect_coords(cv, cv.items[6], {end.x - 8, end.y, end.x + 8, end.y});
    expect_flea(cv, 7, end.x, end.y - 9, -1, 0.25, 0.85);  // facing trapeze 1
}

TEST_F(TrapezeTest, CaughtFleaIsDrawnOnTheTargetsBarInTheSameFrame) {
    TrapezeAct act(0, 135, 200);
    act.flying = true;
    auto target = act._end(2);
    act.fx = target.x + 15;  // within reach, not on the bar
    act.fy = target.y + 10;
    act.update(DT, 0.5);
    ASSERT_FALSE(act.flying);
    ASSERT_EQ(act.on, 2);
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    ASSERT_EQ(cv.items.size(), 1u + 3u + 3u + 16u);
    auto end = act._end(2);
    expect_flea(cv, 7, end.x, end.y - 9, -1, act.phase, 0.85);
}

TEST_F(TrapezeTest, FlyingFleaFacesItsFlightAndMaySparkle) {
    struct Case {
        double fvx;
        double u;  // the sparkle draw
        int face;
        std::size_t sparkles;
    };
    const Case cases[] = {
        {40, 0.49, 1, 2},
        {-40, 0.5, -1, 0},
        {0, 0.1, -1, 2},  // a vertical leap faces left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fvx " << c.fvx << " u " << c.u);
        TrapezeAct act(0, 135, 200);
        act.flying = true;
        act.fx = 100;
        act.fy = 60;
        act.fvx = c.fvx;
        act.phase = 1.5;
        rng.script = {c.u};
        rng.drawn = 0;
        Canvas cv;
        Particles parts;
        act.draw(cv, parts);
        ASSERT_EQ(cv.items.size(), 1u + 3u + 3u + 16u);  // no seated flea
        expect_flea(cv, 7, 100, 60, c.face, 1.5, 0.85);
        ASSERT_EQ(parts.ps.size(), c.sparkles);
        for (const Particle& p : parts.ps) {
            EXPECT_LE(std::abs(p.x - 100), 3);
            EXPECT_LE(std::abs(p.y - 60), 3);
        }
    }
}

}  // namespace
