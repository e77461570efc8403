#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "acts/tightrope.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

class TightropeTest : public ::testing::Test {
protected:
    ScriptedRandom rng;  // past its script every draw is 0.5: a sway of 0
};

TEST_F(TightropeTest, StartsAtTheLeftPostWithTheRopeThirtyFiveAboveTheGround) {
    TightropeAct act(100, 135, 300);
    EXPECT_EQ(act.x, 100);
    EXPECT_EQ(act.y, 135);
    EXPECT_EQ(act.w, 300);
    EXPECT_EQ(act.pos, 0.0);
    EXPECT_EQ(act.dir, 1);
    EXPECT_EQ(act.phase, 0.0);
    EXPECT_EQ(act.wobble, 0.0);
    EXPECT_EQ(act.wobble_v, 0.0);
    EXPECT_EQ(act.pole_h, 45);
    EXPECT_EQ(act.ry, 100);
    EXPECT_EQ(act.jolt, 0.0);
}

TEST_F(TightropeTest, WalksAndTurnsWithinTheSameUpdate) {
    struct Case {
        double pos;
        int dir;
        double e, dt;
        double want_pos;
        int want_dir;
        double want_phase;
    };
    const Case cases[] = {
        {0.0, 1, 0.0, 1.0, 0.01, 1, 1.0},    // slowest: 0.01 of the rope and 1 of phase per second
        {0.0, 1, 1.0, 1.0, 0.41, 1, 6.0},    // fastest: 0.41 and 6
        {0.5, -1, 1.0, 0.1, 0.459, -1, 0.6},
        {0.99, 1, 1.0, 0.1, 1.0, -1, 0.6},   // past the right end: stops there and turns
        {0.02, -1, 1.0, 0.1, 0.0, 1, 0.6},   // past the left end
        {1.0, 1, 0.0, 0.0, 1.0, -1, 0.0},    // standing exactly on an end also turns
        {0.0, -1, 0.0, 0.0, 0.0, 1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " dir " << c.dir << " e " << c.e);
        TightropeAct act(0, 135, 200);
        act.pos = c.pos;
        act.dir = c.dir;
        act.update(c.dt, c.e);
        EXPECT_NEAR(act.pos, c.want_pos, 1e-12);
        if (c.want_pos == 0.0 || c.want_pos == 1.0) {
            EXPECT_EQ(act.pos, c.want_pos);  // exactly on the end
        }
        EXPECT_EQ(act.dir, c.want_dir);
        EXPECT_NEAR(act.phase, c.want_phase, 1e-12);
    }
}

TEST_F(TightropeTest, SwayFollowsRandomPushThenSpringThenDamping) {
    TightropeAct act(0, 135, 200);
    act.wobble = 2;
    act.wobble_v = 10;
    act.jolt = 4;
    rng.script = {0.75};  // r = 100 px/s^2
    act.update(0.1, 0.0);
    EXPECT_EQ(rng.drawn, 1u);
    // (10 + 100 * 0.1 - 2 * 50 * 0.1) * 0.9 = 9, then wobble 2 + 9 * 0.1
    EXPECT_NEAR(act.wobble_v, 9.0, 1e-12);
    EXPECT_NEAR(act.wobble, 2.9, 1e-12);
    EXPECT_NEAR(act.jolt, 3.4, 1e-12);
}

TEST_F(TightropeTest, WobbleIsClampedButItsSpeedIsNot) {
    for (double v : {1e6, -1e6}) {
        TightropeAct act(0, 135, 200);
        act.wobble_v = v;
        act.update(1.0 / 30, 0.0);
        EXPECT_EQ(act.wobble, v > 0 ? 8.0 : -8.0);
        EXPECT_NEAR(act.wobble_v, v * 0.9, 1.0);  // only damped
    }
    // Many pushes the same way pile up speed, never sway.
    TightropeAct act(0, 135, 200);
    for (int i = 0; i < 200; ++i) {
        rng.script.push_back(0.9);  // sign +1
        rng.script.push_back(0.5);  // no random sway
        act.on_input(1.0);
        act.update(1.0 / 30, 0.0);
        ASSERT_LE(std::abs(act.wobble), 8.0);
    }
    EXPECT_EQ(act.wobble, 8.0);
    EXPECT_GT(act.wobble_v, 300.0);
}

TEST_F(TightropeTest, PushSignComesFromOneDrawAndTheJoltIsReplaced) {
    TightropeAct act(0, 135, 200);
    rng.script = {0.7, 0.3};       // click pushes +1, then keystroke -1
    act.on_input(1.0);         // click first
    act.on_input(0.3);         // one keystroke in the same frame
    EXPECT_EQ(rng.drawn, 2u);
    EXPECT_DOUBLE_EQ(act.wobble_v, 80 - 24);
    EXPECT_DOUBLE_EQ(act.jolt, 1.2);
}

TEST_F(TightropeTest, ClickJoltFadesBelowATenthOfAPixelAfterTwentyThreeUpdates) {
    TightropeAct act(0, 135, 200);
    act.on_input(1.0);
    for (int i = 0; i < 22; ++i) act.update(1.0 / 30, 0.5);
    EXPECT_GT(act.jolt, 0.1);
    act.update(1.0 / 30, 0.5);
    EXPECT_LT(act.jolt, 0.1);
}

TEST_F(TightropeTest, DrawsPostsKnobsRopeFleaAndPole) {
    TightropeAct act(100, 135, 200);  // rope ends at y 100, posts up to 95
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    EXPECT_EQ(rng.drawn, 0u);
    EXPECT_TRUE(parts.ps.empty());
    ASSERT_EQ(cv.items.size(), 4u + 1u + 16u + 1u);

    for (int i : {0, 1}) {
        const Item& post = cv.items[i];
        double px = i == 0 ? 100 : 300;
        expect_coords(cv, post, {px, 135, px, 95});
        EXPECT_EQ(post.fill(), C_PLATFORM);
        EXPECT_EQ(post.style.width, 3);
        const Item& knob = cv.items[2 + i];
        EXPECT_EQ(knob.kind, ItemKind::oval);
        expect_coords(cv, knob, {px - 3, 92, px + 3, 98});
        EXPECT_EQ(knob.fill(), C_GOLD);
        EXPECT_TRUE(knob.outline().empty());
    }

    const Item& rope = cv.items[4];
    EXPECT_TRUE(rope.style.smooth);
    EXPECT_EQ(rope.fill(), C_ROPE);
    EXPECT_EQ(rope.style.width, 2);
    auto r = cv.coords_of(rope);
    ASSERT_EQ(r.size(), 50u);
    EXPECT_NEAR(r[0], 100, 1e-9);  // the dent lies at the rope's left end with the flea
    EXPECT_NEAR(r[1], 103, 1e-9);
    // The dent shrinks by 25 px per rope length: still 3 - 25 * 2/24 px two points on, gone at
    // the third (t = 0.125, past 0.12).
    EXPECT_NEAR(r[5], 100 + 5 * std::sin(std::numbers::pi / 12) + 3 - 25.0 * 2 / 24, 1e-9);
    EXPECT_NEAR(r[7], 100 + 5 * std::sin(std::numbers::pi / 8), 1e-9);
    EXPECT_NEAR(r[24], 200, 1e-9);  // belly in the middle
    EXPECT_NEAR(r[25], 105, 1e-9);
    EXPECT_NEAR(r[48], 300, 1e-9);
    EXPECT_NEAR(r[49], 100, 1e-9);

    expect_flea(cv, 5, 100, 94, 1, 0.0, 0.9);  // ry - 6 at the end
    const Item& pole = cv.items[21];
    expect_coords(cv, pole, {80, 93, 120, 93});
    EXPECT_EQ(pole.fill(), C_ROPE);
    EXPECT_EQ(pole.style.width, 2);
}

TEST_F(TightropeTest, RopeDentJitterFleaFacingAndPoleTilt) {
    using std::numbers::pi;
    TightropeAct act(0, 135, 240);
    act.pos = 1.0;
    act.dir = -1;
    act.phase = pi / 4;  // sin(2 phase) = 1; sin(10 phase) = 1 at the rope's left end
    act.wobble = 8;
    act.jolt = 2;
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    auto r = cv.coords_of(cv.items[4]);
    EXPECT_NEAR(r[1], 100 + 2 * std::sin(10 * pi / 4), 1e-9);  // jitter only
    EXPECT_NEAR(r[49], 103 + 2 * std::sin(30 + 10 * pi / 4), 1e-9);  // dent and jitter
    expect_flea(cv, 5, 240, 94, -1, pi / 4, 0.9);
    // tilt 3 + 8: the pole's ends are 22 px apart in height, the left one low.
    expect_coords(cv, cv.items[21], {220, 93 + 11, 260, 93 - 11});
}

}  // namespace
