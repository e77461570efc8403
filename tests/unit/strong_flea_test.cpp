/*
 * Checks the weight-lifting act by setting its fields directly, running update, on_keystroke or
 * draw, and comparing the fields or the painted items with worked values. Lift runs from 0 to 1
 * while up is true, rests at the top, then falls back to 0, where the next rise starts. Both
 * update and on_keystroke change lift and pump, and draw turns these and wobble into the bar's
 * height. The fixture owns the random source and the wall clock, both global, so a script or clock
 * value must be set before the call that reads it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "acts/strong_flea.h"
#include "stage/clock.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

// Scripts the random draws (then 0.5 once the script runs out) and the wall clock, and counts both.
class StrongFleaTest : public ::testing::Test {
protected:
    // Runs in the default LOOSE mode, so an unscripted draw is 0.5 and fails nothing. As 0.5 is
    // not below the 0.3 sparkle bound, a bar drawn near the top adds no particles unless a test
    // scripts a lower number.
    ScriptedRandom rng;
    double wall = 1000.0;
    int wall_reads = 0;

    void SetUp() override {
        // The callback holds this, not a copy of wall, so a test can assign wall at any point and
        // the next read sees it.
        clk::set_wall_clock([this] {
            ++wall_reads;
            return wall;
        });
    }
    // The global clock must let go of the callback before the fixture it points into is destroyed.
    void TearDown() override { clk::set_wall_clock({}); }
};

// Item 0 is the platform and items 1 to 16 are the flea, which puts the bar at 17. If the flea
// painter gains or loses an item, this number must follow or the bar checks look at the wrong
// item.
constexpr std::size_t FLEA_ITEMS = 16;
constexpr std::size_t BAR = 1 + FLEA_ITEMS;  // index of the bar line

// Coordinates are stored as x, y pairs, so index 1 is the y of the bar's left end; the bar is
// level, so it stands for the whole bar.
double bar_y(const Canvas& cv) { return cv.coords_of(cv.items[BAR])[1]; }

TEST_F(StrongFleaTest, FreshActDrawsPlatformFleaBarAndWeights) {
    const StrongFleaAct act(300, 135);
    EXPECT_EQ(act.lift, 0);
    EXPECT_TRUE(act.up);
    EXPECT_EQ(act.rest, 0);
    EXPECT_EQ(act.phase, 0);
    EXPECT_EQ(act.wobble, 0);
    EXPECT_EQ(act.pump, 0);

    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    // The five items from BAR on are the bar line and two rectangles for each of the two weights,
    // 22 items in all.
    ASSERT_EQ(cv.items.size(), BAR + 5);

    EXPECT_EQ(cv.items[0].kind, ItemKind::rectangle);
    expect_coords(cv, 0, {278, 133, 322, 138});
    EXPECT_EQ(cv.items[0].fill(), C_PLATFORM);
    EXPECT_TRUE(cv.items[0].outline().empty());

    // The flea's body is centred 11 px above the ground line, facing right (head to the right).
    expect_coords(cv, 1, {294, 119, 306, 129});
    expect_coords(cv, 2, {300.5, 115.5, 309.5, 124.5});

    const double by = 135 - 20;  // bar 20 px above the ground at lift 0
    EXPECT_EQ(cv.items[BAR].kind, ItemKind::line);
    expect_coords(cv, BAR, {276, by, 324, by});
    EXPECT_EQ(cv.items[BAR].fill(), Colour("#999"));
    EXPECT_EQ(cv.items[BAR].style.width, 2);

    struct Block {
        std::initializer_list<double> box;
        const char* fill;
        const char* outline;
    };
    // Rows are in paint order: at each end a wide, low plate, then a narrower, taller one over it.
    // Both are centred on the bar's end, x 276 or 324, so the first spans 276 - 4 to 276 + 4.
    const Block blocks[] = {
        {{272, by - 6, 280, by + 6}, "#666", "#555"},
        {{273, by - 8, 279, by + 8}, "#777", "#666"},
        {{320, by - 6, 328, by + 6}, "#666", "#555"},
        {{321, by - 8, 327, by + 8}, "#777", "#666"},
    };
    for (std::size_t k = 0; k < 4; ++k) {
        const Item& item = cv.items[BAR + 1 + k];
        EXPECT_EQ(item.kind, ItemKind::rectangle);
        expect_coords(cv, BAR + 1 + k, blocks[k].box);
        EXPECT_EQ(item.fill(), Colour(blocks[k].fill));
        EXPECT_EQ(item.outline(), Colour(blocks[k].outline));
        EXPECT_EQ(item.style.width, 1);
    }
    EXPECT_EQ(rng.drawn, 0u);
    EXPECT_TRUE(parts.ps.empty());
}

TEST_F(StrongFleaTest, DrawingChangesNoField) {
    StrongFleaAct act(300, 135);
    // A lift of 0.9 also takes draw through its near-the-top branch, so the check covers the
    // sparkle path as well.
    act.lift = 0.9;
    act.wobble = 0.2;
    act.pump = 3;
    act.phase = 1.5;
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    EXPECT_EQ(act.lift, 0.9);
    EXPECT_EQ(act.wobble, 0.2);
    EXPECT_EQ(act.pump, 3);
    EXPECT_EQ(act.phase, 1.5);
    EXPECT_TRUE(act.up);
}

TEST_F(StrongFleaTest, FleaStandsUnderTheBarAtItsLegPhase) {
    StrongFleaAct act(300, 135);
    act.phase = 0.4;
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    // The flea's y is 11 px above the ground line, 135 - 11 = 124, and does not depend on lift.
    expect_flea(cv, 1, 300, 124, 1, 0.4, 1.0);
}

TEST_F(StrongFleaTest, BarHeightFollowsLiftPumpAndWobble) {
    StrongFleaAct act(100, 135);
    act.lift = 1;
    act.pump = 2;
    act.wobble = 0.25;
    Canvas cv;
    Particles parts;
    rng.script = {0.9};  // near the top one draw is made; no sparkle
    act.draw(cv, parts);
    // The bar sits 15 px above the ground plus 5, plus 22 px per unit of lift, plus the pump: 135
    // - 15 - 29 = 91. The wobble is added to y, so a positive one moves the bar down, here to
    // 91.25.
    EXPECT_NEAR(bar_y(cv), 135 - 15 - (5 + 22 + 2) + 0.25, 1e-12);
}

TEST_F(StrongFleaTest, RisingShakeReadsTheWallClockAndFadesWithLift) {
    struct Case {
        double wall;
        double lift_before;
    };
    // At e 0.5 the speed is 0.05 + 0.9 * 0.5 = 0.5, so each row rises by 0.05. The last row
    // arrives at the top, where the factor 1 - lift takes the shake to nothing.
    const Case cases[] = {{1000.0, 0.0}, {1700000000.123, 0.3}, {12.5, 0.7}, {3.0, 0.95}};
    for (const Case& c : cases) {
        StrongFleaAct act(0, 135);
        act.lift = c.lift_before;
        wall = c.wall;
        wall_reads = 0;
        act.update(0.1, 0.5);
        const double lift = c.lift_before + 0.5 * 0.1;
        EXPECT_NEAR(act.lift, lift, 1e-12);
        EXPECT_NEAR(act.wobble, std::sin(15 * c.wall) * (1 - lift) * 3, 1e-12) << c.wall;
        EXPECT_EQ(wall_reads, 1);
    }
}

TEST_F(StrongFleaTest, ShakeDoesNotDependOnTheTimeStep) {
    StrongFleaAct a(0, 135), b(0, 135);
    wall = 77.0;
    a.update(0.01, 0);
    b.update(0.1, 0);
    // The two lifts differ, 0.0005 against 0.005, so each wobble is divided by its own fade
    // factor; what is left is 3 * sin(15 * 77) for both.
    EXPECT_NEAR(a.wobble / (1 - a.lift), b.wobble / (1 - b.lift), 1e-12);
    EXPECT_NEAR(std::abs(a.wobble), std::abs(std::sin(15 * 77.0)) * (1 - a.lift) * 3, 1e-12);
}

TEST_F(StrongFleaTest, ShakeUsesTheUnclampedLiftOnReachingTheTop) {
    StrongFleaAct act(0, 135);
    act.lift = 0.99;
    wall = 0.1;  // sin(1.5) > 0
    act.update(0.1, 1);  // lift passes 1 by 0.085
    EXPECT_EQ(act.lift, 1);
    EXPECT_FALSE(act.up);
    EXPECT_EQ(act.rest, 0);
    // Lift is 0.99 + 0.95 * 0.1 = 1.085 when the shake is computed, and is cut to 1 only
    // afterwards. The fade factor is thus -0.085 and the wobble about -0.254, which a clamp placed
    // earlier would turn into 0.
    EXPECT_NEAR(act.wobble, std::sin(1.5) * (1 - 1.085) * 3, 1e-12);
    EXPECT_LT(act.wobble, 0);
    EXPECT_GT(act.wobble, -0.3);
}

TEST_F(StrongFleaTest, BarDoesNotShakeWhileRestingOrLowering) {
    StrongFleaAct act(0, 135);
    act.up = false;
    act.lift = 1;
    act.wobble = 0.1;
    // Four seconds cover the one-second rest and about three seconds of lowering at 0.2 per
    // second, leaving lift near 0.4. Running past six seconds would reach the bottom and start a
    // rise, which reads the clock.
    for (int i = 0; i < 40; ++i) {
        wall += 0.37;
        act.update(0.1, 0.5);
    }
    EXPECT_LT(act.lift, 1);  // lowering by now
    EXPECT_FALSE(act.up);
    EXPECT_EQ(act.wobble, 0.1);
    EXPECT_EQ(wall_reads, 0);
}

TEST_F(StrongFleaTest, PhaseAndPumpRunInEveryPhase) {
    for (const bool up : {true, false}) {
        StrongFleaAct act(0, 135);
        act.up = up;
        act.lift = up ? 0.2 : 1;
        act.pump = 5;
        act.update(0.05, 0.3);
        // The leg phase advances by 2 per second, so 0.05 s gives 0.1 and the next 0.1 s brings it
        // to 0.3.
        EXPECT_NEAR(act.phase, 0.1, 1e-12);
        EXPECT_NEAR(act.pump, 4, 1e-12);
        act.update(0.1, 0.3);  // the pump fades by 0.8 a frame whatever dt is
        EXPECT_NEAR(act.phase, 0.3, 1e-12);
        EXPECT_NEAR(act.pump, 3.2, 1e-12);
    }
}

// Simulated seconds from the start of the phase until it ends, at steady e and step dt.
struct CycleCase {
    double e;
    double rise_s;
    double lower_s;
};

TEST_F(StrongFleaTest, RiseRestAndLoweringTakeTheirTimesAtSteadyEnergy) {
    // The rise takes 1 / (0.05 + 0.9 e) seconds and lowering runs at 0.4 of that speed: at e 0
    // that is 1 / 0.05 = 20 s up and 20 / 0.4 = 50 s down.
    const CycleCase cases[] = {{0.0, 20.0, 50.0}, {1.0, 1 / 0.95, 1 / (0.4 * 0.95)}, {0.5, 1 / 0.5, 1 / 0.2}};
    const double dt = 0.01;
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.e);
        StrongFleaAct act(0, 135);
        double t = 0;
        while (act.up) {
            act.update(dt, c.e);
            t += dt;
            // Stops the test if the phase never ends, instead of looping for ever.
            ASSERT_LT(t, 100);
        }
        // A phase can end only on a whole step, so the time may be off by one dt; the extra 1%
        // absorbs rounding in the sums.
        EXPECT_NEAR(t, c.rise_s, dt * 1.01);
        EXPECT_EQ(act.lift, 1);
        EXPECT_EQ(act.rest, 0);

        // Held at the top for just over a second.
        double held = 0;
        // The exact comparison works because reaching the top sets lift to exactly 1, and it stays
        // untouched until the rest is over.
        while (act.lift == 1) {
            act.update(dt, c.e);
            held += dt;
            ASSERT_LT(held, 5);
        }
        EXPECT_NEAR(held, 1.0, dt * 1.01);
        EXPECT_GT(act.rest, 1.0);

        double lowering = dt;  // the update that left the top already lowered
        while (!act.up) {
            act.update(dt, c.e);
            lowering += dt;
            ASSERT_LT(lowering, 100);
        }
        EXPECT_NEAR(lowering, c.lower_s, dt * 1.01);
        EXPECT_EQ(act.lift, 0);
        EXPECT_GT(act.rest, 1.0);  // reset only when the top is next reached
    }
}

// One update on each side of the three thresholds. The steps are exact binary fractions
// (spd 0.5 at e 0.5, dt 1/16), so the boundary values are hit exactly.
struct ThresholdCase {
    const char* what;
    bool up;
    double lift, rest;
    double want_lift;
    bool want_up;
    double want_rest;
};

TEST_F(StrongFleaTest, TopIsReachedAtOneRestEndsStrictlyAfterOneSecondAndTheBottomIsZero) {
    const double e = 0.5, dt = 0.0625;
    const double spd = 0.05 + 0.9 * e;
    // If rounding made the speed anything but 0.5, the rows would miss their boundaries, so the
    // test stops here.
    ASSERT_EQ(spd, 0.5);
    // This is 0.0125, which binary cannot hold exactly. The rows therefore use the computed value
    // itself: down - down is exactly 0 and 2 * down - down is exactly down.
    const double down = 0.4 * spd * dt;  // one lowering step
    // A rising step is 0.5 / 16 = 0.03125, so 0.96875 lands on 1 and 0.9375 on 0.96875. The rest
    // count grows by 0.0625 per update while up is false, lowering included, stands still during
    // the rise and is zeroed on reaching the top.
    const ThresholdCase cases[] = {
        {"rising to exactly 1 ends the rise", true, 0.96875, 0.7, 1.0, false, 0.0},
        {"rising just short of 1", true, 0.9375, 0.7, 0.96875, true, 0.7},
        {"rest exactly 1.0 still holds the top", false, 1.0, 0.9375, 1.0, false, 1.0},
        {"rest just past 1.0 lowers", false, 1.0, 1.0, 1.0 - down, false, 1.0625},
        {"lowering to exactly 0 starts the rise", false, down, 2.0, 0.0, true, 2.0625},
        {"lowering to just above 0", false, 2 * down, 2.0, down, false, 2.0625},
    };
    for (const ThresholdCase& c : cases) {
        SCOPED_TRACE(c.what);
        StrongFleaAct act(0, 135);
        act.up = c.up;
        act.lift = c.lift;
        act.rest = c.rest;
        act.update(dt, e);
        EXPECT_EQ(act.lift, c.want_lift);
        EXPECT_EQ(act.up, c.want_up);
        EXPECT_EQ(act.rest, c.want_rest);
    }
}

TEST_F(StrongFleaTest, KeystrokeWhileRisingLiftsAndPumpsTheBar) {
    StrongFleaAct act(0, 135);
    act.lift = 0.3;
    act.on_keystroke();
    // A keystroke during the rise adds 0.08 to lift at once, without waiting for an update.
    EXPECT_NEAR(act.lift, 0.38, 1e-12);
    EXPECT_EQ(act.pump, 6);

    // With the clock at 0 the shake is sin(0) = 0, so the bar height below depends on lift and
    // pump alone.
    wall = 0;  // no shake
    act.update(0.1, 0);
    EXPECT_NEAR(act.pump, 4.8, 1e-12);
    const double lift = act.lift;
    EXPECT_NEAR(lift, 0.385, 1e-12);
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    // In numbers, 22 * 0.385 = 8.47, so the bar is at 135 - 15 - (5 + 8.47 + 4.8) = 101.73.
    EXPECT_NEAR(bar_y(cv), 135 - 15 - (5 + 22 * lift + 4.8), 1e-9);

    act.update(0.1, 0);
    EXPECT_NEAR(act.pump, 3.84, 1e-12);
}

TEST_F(StrongFleaTest, SeveralKeystrokesInOneFrameSetThePumpOnce) {
    StrongFleaAct act(0, 135);
    act.lift = 0.5;
    for (int i = 0; i < 3; ++i) act.on_keystroke();
    // Lift adds up, 0.5 + 3 * 0.08 = 0.74, while the pump is set to 6 each time, so fast typing
    // cannot throw the bar ever higher.
    EXPECT_NEAR(act.lift, 0.74, 1e-12);
    EXPECT_EQ(act.pump, 6);
}

TEST_F(StrongFleaTest, KeystrokesStopAtTheTopButLeaveTheEndToTheUpdate) {
    StrongFleaAct act(0, 135);
    act.lift = 0.9;
    act.on_keystroke();
    act.on_keystroke();
    // The second keystroke would give 1.06 and is capped at 1. The state stays rising, because
    // only update switches up off and zeroes rest.
    EXPECT_EQ(act.lift, 1.0);
    EXPECT_TRUE(act.up);
    EXPECT_EQ(act.rest, 0);

    // Without the reset on reaching the top, this leftover would cut the next rest to half a
    // second.
    act.rest = 0.5;  // stale count from the last cycle
    act.update(0.1, 0);
    EXPECT_EQ(act.lift, 1.0);
    EXPECT_FALSE(act.up);
    EXPECT_EQ(act.rest, 0);
}

TEST_F(StrongFleaTest, KeystrokeWhileRestingOrLoweringOnlyPumps) {
    for (const double lift : {1.0, 0.6}) {
        StrongFleaAct act(0, 135);
        act.up = false;
        act.lift = lift;
        // A rest of 0.4 at lift 1 is a bar still held; 1.5 at lift 0.6 is one already on its way
        // down.
        act.rest = lift == 1.0 ? 0.4 : 1.5;
        act.on_keystroke();
        EXPECT_EQ(act.lift, lift);
        EXPECT_EQ(act.pump, 6);
        EXPECT_FALSE(act.up);
    }
}

struct SparkleCase {
    double lift;
    double u;        // the scripted draw, if any
    // Counts only the draw that decides whether to sparkle, and is compared only in rows that want
    // no particles, since a sparkle takes more draws for its own jitter.
    std::size_t want_draws;
    std::size_t want_particles;
};

TEST_F(StrongFleaTest, SparklesNearTheTopOnly) {
    const SparkleCase cases[] = {
        {0.0, 0.1, 0, 0},  {0.85, 0.1, 0, 0},  // no number drawn at or below 0.85
        {0.86, 0.3, 1, 0}, {1.0, 0.9, 1, 0},   // drawn but not below 0.3
        {0.86, 0.29, 1, 2}, {1.0, 0.0, 1, 2},
    };
    for (const SparkleCase& c : cases) {
        SCOPED_TRACE(c.lift);
        SCOPED_TRACE(c.u);
        StrongFleaAct act(200, 135);
        act.lift = c.lift;
        act.up = false;
        // Assigning the script also discards an entry left over from a row that drew nothing; the
        // fixture's rng is shared by all rows, so its count is reset too.
        rng.script = {c.u};
        rng.drawn = 0;
        Canvas cv;
        Particles parts;
        act.draw(cv, parts);
        if (c.want_particles == 0) {
            EXPECT_EQ(rng.drawn, c.want_draws);
        }
        ASSERT_EQ(parts.ps.size(), c.want_particles);
        const double by = bar_y(cv);
        for (const Particle& p : parts.ps) {
            // Later draws are 0.5, so the sparkle's jitter is nil.
            EXPECT_NEAR(p.x, 200, 1e-9);
            EXPECT_NEAR(p.y, by - 6, 1e-9);
            EXPECT_EQ(p.shape, 's');
        }
        EXPECT_EQ(cv.items.size(), BAR + 5);  // particles are painted by the scene, not here
    }
}

}  // namespace
