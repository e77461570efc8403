#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "acts/unicycle.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

// The unicycle draws no random numbers: any draw fails the test.
class UnicycleTest : public ::testing::Test {
protected:
    ScriptedRandom rng{ScriptedRandom::EXACT};
};

TEST_F(UnicycleTest, StartsMidTrackHeadingRightAndUpright) {
    const UnicycleAct act(540, 135, 220);
    EXPECT_EQ(act.x, 540);
    EXPECT_EQ(act.y, 135);
    EXPECT_EQ(act.w, 220);
    EXPECT_EQ(act.fx, 650);
    EXPECT_EQ(act.dir, 1);
    EXPECT_EQ(act.wa, 0);
    EXPECT_EQ(act.lean, 0);
    EXPECT_EQ(act.phase, 0);
}

struct PaceCase {
    double e;
    double speed;      // px/s
    double leg_rate;   // cycles/s
    double lean_tgt;   // px, for dir +1
};

TEST_F(UnicycleTest, EnergySetsSpeedSpokesLegsAndLean) {
    const PaceCase cases[] = {{0, 5, 1, 3}, {1, 115, 6, 9}, {0.5, 60, 3.5, 6}};
    for (const PaceCase& c : cases) {
        for (const int dir : {1, -1}) {
            SCOPED_TRACE(c.e);
            SCOPED_TRACE(dir);
            UnicycleAct act(0, 135, 1000);
            act.dir = dir;
            act.update(0.1, c.e);
            EXPECT_NEAR(act.fx, 500 + dir * c.speed * 0.1, 1e-9);
            EXPECT_NEAR(act.wa, dir * c.speed * 0.1 * 0.3, 1e-9);
            EXPECT_NEAR(act.phase, c.leg_rate * 0.1, 1e-12);
            EXPECT_NEAR(act.lean, dir * c.lean_tgt * 0.5, 1e-12);  // half the way in a 0.1 s step
            EXPECT_EQ(act.dir, dir);
        }
    }
}

struct TurnCase {
    double w;
    int dir;
    double fx_before;
    double fx_after;   // after one update at e = 0, dt = 0.1 (0.5 px)
    int dir_after;
};

TEST_F(UnicycleTest, TurnsStrictlyBeyondEitherBoundRightTestFirst) {
    // Track from 0; the bounds lie at w - 18 and 18.
    const TurnCase cases[] = {
        {100, 1, 81.5, 82.0, 1},     // exactly on the right bound: rides on
        {100, 1, 82.0, 82.5, -1},    // strictly beyond: turns
        {100, -1, 18.5, 18.0, -1},   // exactly on the left bound
        {100, -1, 18.0, 17.5, 1},
        {100, -1, 95.0, 94.5, -1},   // heading left past the right bound stays left
        {100, 1, 5.0, 5.5, 1},
        {30, 1, 15.0, 15.5, -1},     // overlapping bounds: the right-hand test wins
        {30, -1, 15.0, 14.5, -1},
        {30, -1, 11.5, 11.0, 1},     // only below both bounds does it head right
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " dir " << c.dir << " fx " << c.fx_before);
        UnicycleAct act(0, 135, c.w);
        act.dir = c.dir;
        act.fx = c.fx_before;
        act.update(0.1, 0);
        EXPECT_EQ(act.fx, c.fx_after);  // never clamped
        EXPECT_EQ(act.dir, c.dir_after);
    }
}

TEST_F(UnicycleTest, LeanFlipsWithTheTurnAndEasesAcrossWithoutOvershoot) {
    UnicycleAct act(0, 135, 100);
    act.fx = 82;
    act.lean = 3;  // settled to the right at e = 0
    act.update(0.1, 0);
    ASSERT_EQ(act.dir, -1);
    EXPECT_NEAR(act.lean, 3 + (-3 - 3) * 0.5, 1e-12);  // the new target is used in the turning update
    double prev = act.lean;
    for (int i = 0; i < 30; ++i) {
        act.update(0.1, 0);
        EXPECT_LE(act.lean, prev);
        EXPECT_GE(act.lean, -3);
        prev = act.lean;
    }
    EXPECT_NEAR(act.lean, -3, 1e-6);
}

TEST_F(UnicycleTest, NudgeMovesForwardWithoutBoundsAndTheUpdateTurnsIt) {
    UnicycleAct act(0, 135, 100);
    act.fx = 80;
    act.on_input(1.0);  // a click: 15 px forward
    EXPECT_EQ(act.fx, 95);
    EXPECT_EQ(act.dir, 1);
    act.update(0.1, 0);  // one more step forward, then the turn
    EXPECT_EQ(act.fx, 95.5);
    EXPECT_EQ(act.dir, -1);
    act.update(0.1, 0);
    EXPECT_EQ(act.fx, 95);
}

TEST_F(UnicycleTest, KeystrokeBurstNudgesThreePixelsEachInTheDirectionOfTravel) {
    for (const int dir : {1, -1}) {
        UnicycleAct act(0, 135, 100);
        act.dir = dir;
        act.fx = dir > 0 ? 80 : 20;
        for (int i = 0; i < 4; ++i) act.on_input(0.2);
        EXPECT_NEAR(act.fx, (dir > 0 ? 80 : 20) + dir * 12, 1e-9);
        act.update(0.1, 1);  // past the bound: rides back at 115 px/s from where it stands
        EXPECT_EQ(act.dir, -dir);
        const double turned_at = act.fx;
        act.update(0.1, 1);
        EXPECT_NEAR(act.fx, turned_at - dir * 11.5, 1e-9);
    }
    UnicycleAct act(0, 135, 100);
    act.on_input(0);
    EXPECT_EQ(act.fx, 50);
}

TEST_F(UnicycleTest, DrawsWheelSpokesPostSaddleAndRider) {
    UnicycleAct act(500, 135, 200);
    act.fx = 560;
    act.wa = 0.4;
    act.lean = -6;
    act.dir = -1;
    act.phase = 0.25;
    const UnicycleAct before = act;
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    ASSERT_EQ(cv.items.size(), 7u + 16u);
    EXPECT_TRUE(parts.ps.empty());

    const Item& rim = cv.items[0];
    EXPECT_EQ(rim.kind, ItemKind::oval);
    expect_coords(cv, 0, {551, 117, 569, 135});
    EXPECT_EQ(rim.outline(), C_WHEEL);
    EXPECT_TRUE(rim.fill().empty());
    EXPECT_EQ(rim.style.width, 2);

    for (std::size_t i = 0; i < 4; ++i) {
        const double a = 0.4 + static_cast<double>(i) * std::numbers::pi / 2;
        const Item& spoke = cv.items[1 + i];
        EXPECT_EQ(spoke.kind, ItemKind::line);
        expect_coords(cv, 1 + i, {560, 126, 560 + 9 * std::cos(a), 126 + 9 * std::sin(a)});
        EXPECT_EQ(spoke.fill(), C_WHEEL);
        EXPECT_EQ(spoke.style.width, 1);
    }

    const double lx = 0.3 * -6;
    EXPECT_EQ(cv.items[5].kind, ItemKind::line);
    expect_coords(cv, 5, {560, 117, 560 + lx, 111});
    EXPECT_EQ(cv.items[5].fill(), Colour("#666"));
    EXPECT_EQ(cv.items[5].style.width, 2);

    EXPECT_EQ(cv.items[6].kind, ItemKind::oval);
    expect_coords(cv, 6, {560 + lx - 3, 109, 560 + lx + 3, 112});
    EXPECT_EQ(cv.items[6].fill(), Colour("#8B0000"));
    EXPECT_TRUE(cv.items[6].outline().empty());

    // Rider: body centred half the lean over, 30 px above the ground, at scale 0.85, facing left.
    const double s = 0.85, cx = 557, cy = 105;
    expect_coords(cv, 7, {cx - 6 * s, cy - 5 * s, cx + 6 * s, cy + 5 * s});
    const double hx = cx - 5 * s, hy = cy - 4 * s, hr = 4.5 * s;
    expect_coords(cv, 8, {hx - hr, hy - hr, hx + hr, hy + hr});
    expect_flea(cv, 7, cx, cy, -1, 0.25, s);  // and its legs at the act's phase

    EXPECT_EQ(act.fx, before.fx);
    EXPECT_EQ(act.wa, before.wa);
    EXPECT_EQ(act.lean, before.lean);
    EXPECT_EQ(act.dir, before.dir);
    EXPECT_EQ(act.phase, before.phase);
}

TEST_F(UnicycleTest, RidesToAndFroWithinReachOfTheTrack) {
    UnicycleAct act(0, 135, 120);
    int turns = 0;
    int dir = act.dir;
    for (int i = 0; i < 600; ++i) {
        act.update(0.033, 1);
        if (act.dir != dir) ++turns;
        dir = act.dir;
        EXPECT_GT(act.fx, 18 - 115 * 0.033);
        EXPECT_LT(act.fx, 102 + 115 * 0.033);
    }
    EXPECT_GE(turns, 4);
}

}  // namespace
