#include <gtest/gtest.h>

#include <vector>

#include "acts/audience.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

// Scripts the random draws; a draw past the script, or a scripted draw left unused, fails the test.
class AudienceTest : public ::testing::Test {
protected:
    ScriptedRandom rng{ScriptedRandom::EXACT};

    // A row whose timers are all drawn from u.
    Audience row(double x, double y, int n, double spread, double u = 0.5) {
        for (int i = 0; i < n; ++i) rng.script.push_back(u);
        return Audience(x, y, n, spread);
    }
};

struct SpreadCase {
    int n;
    double spread;
    std::vector<double> xs;  // offsets from the row's x
};

TEST_F(AudienceTest, SpectatorsStandEvenlyFromXToXPlusSpreadWithTheirOwnTimers) {
    const SpreadCase cases[] = {
        {1, 55, {0}},
        {2, 30, {0, 30}},
        {4, 45, {0, 15, 30, 45}},
        {5, 55, {0, 13.75, 27.5, 41.25, 55}},
        {6, 80, {0, 16, 32, 48, 64, 80}},
        {0, 80, {}},
    };
    for (const SpreadCase& c : cases) {
        SCOPED_TRACE(c.n);
        const double us[] = {0.0, 0.999, 0.25, 0.5, 0.75, 0.1};
        for (int i = 0; i < c.n; ++i) rng.script.push_back(us[i]);
        const Audience a(300, 137, c.n, c.spread);
        ASSERT_EQ(a.fleas.size(), c.xs.size());
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_NEAR(a.fleas[i].x, 300 + c.xs[i], 1e-9);
            EXPECT_EQ(a.fleas[i].y, 137);
            EXPECT_EQ(a.fleas[i].jump, 0);
            EXPECT_NEAR(a.fleas[i].timer, 2 * us[i], 1e-12);  // first chance within 0 to 2 s
        }
    }
}

TEST_F(AudienceTest, DefaultRowIsSixOverEightyPixels) {
    rng.script.assign(6, 0.5);
    const Audience a(10, 137);
    ASSERT_EQ(a.fleas.size(), 6u);
    EXPECT_NEAR(a.fleas.back().x, 90, 1e-9);
}

struct HopCase {
    double e;
    double u;          // the energy test's draw
    double jump_after; // after the update
};

TEST_F(AudienceTest, ExpiredTimerHopsWithChanceEAndDrawsANewTimer) {
    const HopCase cases[] = {
        {0.0, 0.0, 0.0},                // no hop of its own at e = 0
        {0.5, 0.49, (4 + 4) * 0.87},
        {0.5, 0.5, 0.0},                // passes only strictly below e
        {1.0, 0.999, 12 * 0.87},        // every expiry hops 12 px at e = 1
        {0.25, 0.2, 6 * 0.87},
    };
    for (const HopCase& c : cases) {
        SCOPED_TRACE(c.e);
        SCOPED_TRACE(c.u);
        Audience a = row(0, 137, 1, 0, 0.05);  // timer 0.1 s
        rng.script = {c.u, 0.5};
        a.update(0.1, c.e);  // the timer reaches 0: a chance to hop
        EXPECT_NEAR(a.fleas[0].jump, c.jump_after, 1e-12);
        EXPECT_NEAR(a.fleas[0].timer, 0.6, 1e-12);  // 0.2 + 0.8 u, hop or not
    }
}

TEST_F(AudienceTest, RunningTimerDrawsNothing) {
    Audience a = row(0, 137, 3, 20, 0.5);  // timers 1 s
    a.fleas[1].jump = 10;
    a.update(0.1, 1);
    EXPECT_EQ(rng.drawn, 3u);  // only the construction's
    EXPECT_NEAR(a.fleas[0].timer, 0.9, 1e-12);
    EXPECT_NEAR(a.fleas[1].jump, 8.7, 1e-12);
}

TEST_F(AudienceTest, TimersAreHandledInRowOrder) {
    Audience a = row(0, 137, 3, 20, 0.01);  // all expire in the next update
    // Per spectator: energy test, then new timer.
    rng.script = {0.9, 0.0, 0.1, 1.0 - 1e-12, 0.9, 0.5};
    a.update(0.1, 0.5);
    EXPECT_EQ(a.fleas[0].jump, 0);
    EXPECT_NEAR(a.fleas[0].timer, 0.2, 1e-12);
    EXPECT_NEAR(a.fleas[1].jump, 8 * 0.87, 1e-12);
    EXPECT_NEAR(a.fleas[1].timer, 1.0, 1e-9);
    EXPECT_EQ(a.fleas[2].jump, 0);
    EXPECT_NEAR(a.fleas[2].timer, 0.6, 1e-12);
}

TEST_F(AudienceTest, AtZeroEnergyTimersKeepCyclingButNobodyHops) {
    Audience a = row(0, 137, 2, 10, 0.0);  // timers 0: expire at once
    for (int frame = 0; frame < 50; ++frame) {
        // Whatever the energy test draws, e = 0 never passes; timers come back within 0.2 to 1.0 s.
        for (int i = 0; i < 2; ++i) {
            rng.script.push_back(0.0);
            rng.script.push_back(0.0);
        }
        a.update(0.2, 0);
        for (const auto& s : a.fleas) {
            EXPECT_EQ(s.jump, 0);
            EXPECT_NEAR(s.timer, 0.2, 1e-12);
        }
    }
    rng.script.clear();
}

TEST_F(AudienceTest, ClickHopsTheWholeRowAndTheUpdateSettlesIt) {
    Audience a = row(0, 137, 3, 20);
    a.fleas[1].jump = 20;  // a higher hop under way is replaced too
    rng.script = {0.0, 0.5, 1.0 - 1e-12};
    a.on_click();
    EXPECT_NEAR(a.fleas[0].jump, 6, 1e-12);
    EXPECT_NEAR(a.fleas[1].jump, 10, 1e-12);
    EXPECT_NEAR(a.fleas[2].jump, 14, 1e-9);

    a.update(0.033, 0.7);  // timers at 1 s: no chance to hop
    EXPECT_NEAR(a.fleas[0].jump, 6 * 0.87, 1e-12);
    EXPECT_NEAR(a.fleas[1].jump, 10 * 0.87, 1e-12);
    EXPECT_NEAR(a.fleas[2].jump, 14 * 0.87, 1e-9);

    Canvas cv;
    a.draw(cv);
    ASSERT_EQ(cv.items.size(), 9u);
    EXPECT_NEAR(cv.coords_of(cv.items[0])[1], 137 - 5.22 - 2.5, 1e-9);
    EXPECT_NEAR(cv.coords_of(cv.items[6])[1], 137 - 12.18 - 2.5, 1e-8);
}

TEST_F(AudienceTest, SettleLosesThirteenPercentAFrameWhateverTheStep) {
    for (const double dt : {0.001, 0.033, 0.1}) {
        Audience a = row(0, 137, 1, 0, 0.9);  // timer 1.8 s
        a.fleas[0].jump = 10;
        a.update(dt, 0);
        EXPECT_NEAR(a.fleas[0].jump, 8.7, 1e-12);
        for (int i = 0; i < 4; ++i) a.update(dt, 0);
        EXPECT_NEAR(a.fleas[0].jump, 10 * 0.87 * 0.87 * 0.87 * 0.87 * 0.87, 1e-12);
        EXPECT_GT(a.fleas[0].jump, 0);  // decays towards 0, never set back to it
    }
}

TEST_F(AudienceTest, SpontaneousHopReplacesAHigherClickHop) {
    Audience a = row(0, 137, 1, 0, 0.05);  // timer 0.1 s
    rng.script = {1.0 - 1e-12};
    a.on_click();  // about 14 px
    rng.script = {0.0, 0.5};
    a.update(0.1, 0.25);  // the timer runs out and the energy test passes: 6 px
    EXPECT_NEAR(a.fleas[0].jump, 6 * 0.87, 1e-12);
}

TEST_F(AudienceTest, EachSpectatorIsThreeOvalsLookingRight) {
    Audience a = row(100, 137, 2, 40);
    a.fleas[1].jump = 4;
    Canvas cv;
    a.draw(cv);
    ASSERT_EQ(cv.items.size(), 6u);
    const double xs[] = {100, 140};
    const double ys[] = {137, 133};
    for (std::size_t k = 0; k < 2; ++k) {
        const double X = xs[k], Y = ys[k];
        const std::size_t i = 3 * k;
        expect_coords(cv, i, {X - 3, Y - 2.5, X + 3, Y + 2.5});
        expect_coords(cv, i + 1, {X + 2, Y - 3.5, X + 5, Y - 0.5});
        expect_coords(cv, i + 2, {X + 3, Y - 3.2, X + 4.4, Y - 1.8});
        EXPECT_EQ(cv.items[i].fill(), C_FLEA);
        EXPECT_EQ(cv.items[i + 1].fill(), C_FLEA_LT);
        EXPECT_EQ(cv.items[i + 2].fill(), C_EYE_W);
        for (std::size_t j = i; j < i + 3; ++j) {
            EXPECT_EQ(cv.items[j].kind, ItemKind::oval);
            EXPECT_TRUE(cv.items[j].outline().empty());
            EXPECT_EQ(cv.tag_of(cv.items[j]), "f");
        }
    }
    EXPECT_EQ(a.fleas[1].jump, 4);  // drawing changes nothing
}

}  // namespace
