/*
 * Checks the cannon act moment by moment: a flea loads, waits for energy, is shot out, ends in the
 * net or is lost, and loads again. The tests set a CannonAct's public fields to the moment they
 * need, then call update with a time step and an energy to follow the state, or draw to look at
 * the picture. Both work on the same fields, so what an update leaves in timer, flash, recoil and
 * position is what a draw shows. Picture tests find canvas items by index, so an item added or
 * moved shifts the expectations after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>

#include "acts/cannon.h"
#include "stage/palette.h"
#include "test_support.h"

// Readable states in failure messages.
static void PrintTo(CannonState s, std::ostream* os) {
    // Indexed by the enumerator's value, so the names must stand in CannonState's order; a state
    // added without a name here would read past the array.
    static constexpr const char* NAMES[] = {"load", "ready", "fly", "land"};
    *os << NAMES[static_cast<int>(s)];
}

namespace {

constexpr double DT = 1.0 / 30;
const double COS = std::cos(-55 * std::numbers::pi / 180);  // the barrel's direction
const double SIN = std::sin(-55 * std::numbers::pi / 180);

// draw takes no generator as an argument, yet its draws are counted in rng, so the scripted source
// has to be in place before an act is drawn.
class CannonTest : public ::testing::Test {
protected:
    ScriptedRandom rng;  // past its script every draw is 0.5
};

// The flea is the last thing drawn: the items from index at on are the flea draw_flea paints.
void expect_last_flea(const Canvas& cv, std::size_t at, double x, double y, int face, double phase, double sc,
                      bool hat = false) {
    // Painted only to learn how many items a flea with these arguments takes, so the size check
    // also fails when something is drawn after it.
    Canvas ref;
    draw_flea(ref, x, y, face, phase, sc, hat);
    // A fatal failure leaves just this helper, which keeps expect_flea from reading items that are
    // not there; the calling test goes on.
    ASSERT_EQ(at + ref.items.size(), cv.items.size());
    expect_flea(cv, at, x, y, face, phase, sc, hat);
}

TEST_F(CannonTest, StartsLoadingWithTheBreechAtRest) {
    CannonAct act(100, 135, 200);
    // For the arguments 100, 135 and 200 the breech stands 30 px in from the left end and 12 px
    // above y 135; the net's middle is 30 px in from the right end at 300 and 8 px above it.
    EXPECT_EQ(act.cx_pos, 130);
    EXPECT_EQ(act.cy_pos, 123);
    EXPECT_EQ(act.nx, 270);
    EXPECT_EQ(act.ny, 127);
    EXPECT_EQ(act.angle, -55);
    EXPECT_EQ(act.state, CannonState::load);
    EXPECT_EQ(act.timer, 0.0);
    EXPECT_EQ(act.flash, 0.0);
    EXPECT_EQ(act.recoil, 0.0);
}

TEST_F(CannonTest, LoadingEndsInReadyAndTheShotComesOnlyInALaterUpdate) {
    struct Case {
        double e;
        int loading;  // updates of 0.125 s that leave it loading
    };
    // 0.125 is a power of two, so the timer's sums carry no rounding and the limit can be met
    // exactly. At energy 0 the timer gains half of dt: 24 updates give 24 * 0.125 / 2 = 1.5, and
    // the 25th passes it.
    const Case cases[] = {
        {0.0, 24},  // 3 s: timer exactly 1.5 is not yet past it
        {1.0, 7},   // about 0.88 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "e " << c.e);
        CannonAct act(100, 135, 200);
        for (int i = 0; i < c.loading; ++i) act.update(0.125, c.e);
        EXPECT_EQ(act.state, CannonState::load);
        act.update(0.125, c.e);
        EXPECT_EQ(act.state, CannonState::ready);
        // Loading resets the timer as it ends, and that same update does not fire even at energy
        // 1; the shot takes another call.
        EXPECT_EQ(act.timer, 0.0);
        act.update(0.125, 1.0);
        EXPECT_EQ(act.state, CannonState::fly);
    }
}

TEST_F(CannonTest, WaitsInReadyWhileTheEnergyStaysAtOrBelowTheThreshold) {
    for (double timer : {0.0, 99.0})
        for (double e : {0.0, 0.05, 0.08}) {
            // A timer of 99 is what force_fire leaves, so a click does not lift the energy
            // condition either: without more than 0.08 the cannon stays ready through all 300
            // updates, which is 10 s.
            CannonAct act(100, 135, 200);
            act.state = CannonState::ready;
            act.timer = timer;
            for (int i = 0; i < 300; ++i) act.update(DT, e);
            EXPECT_EQ(act.state, CannonState::ready) << "e " << e;
            EXPECT_EQ(act.timer, timer);
            act.update(DT, 0.081);
            EXPECT_EQ(act.state, CannonState::fly) << "e " << e;
        }
}

TEST_F(CannonTest, ForceFireCutsLoadingShortAndIgnoresFlightAndLanding) {
    struct Case {
        CannonState from;
        double timer;
        CannonState to;
        double timer_after;
    };
    // force_fire moves loading on to ready and marks the timer with 99; the shot itself is left to
    // the next update. During landing it must not touch the timer, which decides when the landing
    // ends.
    const Case cases[] = {
        {CannonState::load, 0.7, CannonState::ready, 99},
        {CannonState::ready, 0.0, CannonState::ready, 99},
        {CannonState::fly, 0.3, CannonState::fly, 0.3},
        {CannonState::land, 0.4, CannonState::land, 0.4},
    };
    for (const Case& c : cases) {
        CannonAct act(100, 135, 200);
        act.state = c.from;
        act.timer = c.timer;
        act.force_fire();
        EXPECT_EQ(act.state, c.to);
        EXPECT_EQ(act.timer, c.timer_after);
    }
    // A click in flight stores no shot: after the flight it loads as usual.
    CannonAct act(100, 135, 200);
    act.state = CannonState::fly;
    // At y 200 the flea is below the limit of 165, so the next update counts it as lost and goes
    // back to loading. A remembered click would show one update later as a state other than load.
    act.fy = 200;
    act.force_fire();
    act.update(DT, 1.0);
    EXPECT_EQ(act.state, CannonState::load);
    act.update(DT, 1.0);
    EXPECT_EQ(act.state, CannonState::load);
}

TEST_F(CannonTest, ClickFiresInItsOwnFrameWithFullFlashAndRecoil) {
    CannonAct act(100, 135, 200);
    // Leftovers of an earlier moment: the shot must overwrite flash and recoil, and they must not
    // decay within the update that fires, hence exactly 0.2 and 8 below.
    act.timer = 0.7;
    act.flash = 0.05;
    act.recoil = 1;
    act.force_fire();
    act.update(DT, 0.5);  // 310 px/s
    ASSERT_EQ(act.state, CannonState::fly);
    EXPECT_EQ(act.timer, 99);
    // 22 * COS is about 12.6 and 22 * SIN about -18.0, so the flea starts near (142.6, 105.0) and
    // has not moved yet in this update.
    EXPECT_NEAR(act.fx, 130 + 22 * COS, 1e-9);  // 22 px along the barrel
    EXPECT_NEAR(act.fy, 123 + 22 * SIN, 1e-9);
    EXPECT_NEAR(act.fvx, 310 * COS, 1e-9);
    EXPECT_NEAR(act.fvy, 310 * SIN, 1e-9);
    EXPECT_EQ(act.flash, 0.2);
    EXPECT_EQ(act.recoil, 8);
}

TEST_F(CannonTest, FlightMovesWithTheOldVelocityThenFalls) {
    CannonAct act(100, 135, 200);
    act.state = CannonState::fly;
    act.fx = 150;
    act.fy = 60;
    act.fvx = 100;
    act.fvy = -50;
    act.recoil = 8;
    act.flash = 0.05;  // less than dt: ends at 0, never below
    // The position uses the velocity from before the step: y becomes 60 - 50 * 0.1 = 55, and only
    // then does fvy gain 190 * 0.1 = 19 to reach -31. Falling first would give y 56.9.
    act.update(0.1, 0.5);
    EXPECT_EQ(act.flash, 0.0);
    EXPECT_DOUBLE_EQ(act.fx, 160);
    EXPECT_DOUBLE_EQ(act.fy, 55);
    EXPECT_DOUBLE_EQ(act.fvy, -31);
    EXPECT_DOUBLE_EQ(act.recoil, 6.8);
    EXPECT_NEAR(act.phase, 0.3, 1e-12);
}

TEST_F(CannonTest, LandingAndLostTests) {
    struct Case {
        double fx, fy;  // before the update; dt 0 keeps the flea there
        CannonState want;
    };
    // Net middle (270, 127); landing band |fx - 270| < 22 below y 109; lost below 165 or past 360.
    const Case cases[] = {
        {270, 109, CannonState::fly},      // at the band's height, not below it
        {270, 109.01, CannonState::land},
        {291.9, 120, CannonState::land},
        {292, 120, CannonState::fly},      // 22 px off is outside the band
        {248.1, 120, CannonState::land},
        {270, 200, CannonState::land},     // deep in the band: landed, never lost in the same update
        {200, 165.01, CannonState::load},  // fell below the stage
        {200, 165, CannonState::fly},
        {360.01, 50, CannonState::load},   // flew past the act
        {360, 50, CannonState::fly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flea at " << c.fx << ", " << c.fy);
        CannonAct act(100, 135, 200);
        act.state = CannonState::fly;
        // The value a click leaves behind, so that the reset on leaving the flight can be seen.
        act.timer = 99;
        act.fx = c.fx;
        act.fy = c.fy;
        act.update(0.0, 0.5);
        EXPECT_EQ(act.state, c.want);
        if (c.want == CannonState::land) {
            // Landing snaps the flea to the net's middle and 10 px above ny, wherever in the band
            // it came down.
            EXPECT_EQ(act.fx, 270);
            EXPECT_EQ(act.fy, 117);
        }
        // Loading and landing both run until the timer passes 1.5, so a 99 left from the click
        // would end either of them at once.
        if (c.want != CannonState::fly) {
            EXPECT_EQ(act.timer, 0.0);
        }
    }
}

TEST_F(CannonTest, LandsOnlyOnStagesWiderThan1920AndEveryFlightLeavesTheTop) {
    struct Case {
        double sw;
        bool some_land;
    };
    const Case cases[] = {{1024, false}, {1280, false}, {1920, false}, {2560, true}, {3840, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.sw);
        // The act's place and width are given in sevenths of the stage, so each case sets the net
        // at another distance: the act is about 357 px wide on a stage of 1920 and about 475 px on
        // one of 2560.
        const double sec = c.sw / 7;
        int landed = 0;
        // Sweeps the energy from 0.09, just over the firing threshold, to 1.00 in steps of 0.01.
        for (int k = 1; k <= 92; ++k) {
            const double e = 0.08 + 0.01 * k;
            CannonAct act(3.2 * sec, 135, 1.3 * sec);
            act.force_fire();
            act.update(DT, e);
            ASSERT_EQ(act.state, CannonState::fly);
            double top = act.fy;
            // 300 updates are 10 s; the limit turns a flight that does not end into a failed check
            // below instead of an endless loop.
            for (int i = 0; i < 300 && act.state == CannonState::fly; ++i) {
                act.update(DT, e);
                top = std::min(top, act.fy);
            }
            ASSERT_NE(act.state, CannonState::fly) << "e " << e;
            EXPECT_LT(top, 0) << "e " << e;  // above the stage's top edge
            if (act.state == CannonState::land) ++landed;
        }
        // One landing in the sweep is enough on the wide stages, while a single one fails the
        // narrower ones.
        EXPECT_EQ(landed > 0, c.some_land) << landed;
    }
}

TEST_F(CannonTest, LandingLastsOneAndAHalfSeconds) {
    CannonAct act(100, 135, 200);
    act.state = CannonState::land;
    // Energy 1 does not speed up the landing as it does the loading: 12 * 0.125 is exactly 1.5,
    // not yet past the limit, and the 13th update ends it.
    for (int i = 0; i < 12; ++i) act.update(0.125, 1.0);
    EXPECT_EQ(act.state, CannonState::land);
    EXPECT_EQ(act.timer, 1.5);
    act.update(0.125, 1.0);
    EXPECT_EQ(act.state, CannonState::load);
    EXPECT_EQ(act.timer, 0.0);
}

TEST_F(CannonTest, DrawsCannonNetAndTheLoadingFlea) {
    CannonAct act(100, 135, 200);
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    // While loading, nothing is drawn at random and no particles are made, so the picture follows
    // from the act's fields alone.
    EXPECT_EQ(rng.drawn, 0u);
    EXPECT_TRUE(parts.ps.empty());
    // In painting order: cannon 4, net posts 2, upright ropes 6, level ropes 4, flea 16. The flea
    // therefore starts at index 16.
    ASSERT_EQ(cv.items.size(), 4u + 2u + 6u + 4u + 16u);

    const double bx = 130 + 26 * COS, by = 123 + 26 * SIN;  // the muzzle
    expect_coords(cv, cv.items[0], {130, 123, bx, by});
    EXPECT_EQ(cv.items[0].fill(), C_CANNON);
    EXPECT_EQ(cv.items[0].style.width, 10);
    expect_coords(cv, cv.items[1], {130, 123, bx, by});
    EXPECT_EQ(cv.items[1].fill(), C_CANNON_DK);
    EXPECT_EQ(cv.items[1].style.width, 6);
    expect_coords(cv, cv.items[2], {120, 123, 140, 137});
    EXPECT_EQ(cv.items[2].fill(), C_CANNON);
    EXPECT_EQ(cv.items[2].outline(), C_CANNON_DK);
    expect_coords(cv, cv.items[3], {123, 127, 137, 137});
    EXPECT_EQ(cv.items[3].fill(), C_WHEEL);
    EXPECT_EQ(cv.items[3].outline(), Colour("#6B5335"));

    expect_coords(cv, cv.items[4], {254, 135, 254, 121});
    expect_coords(cv, cv.items[5], {286, 135, 286, 121});
    EXPECT_EQ(cv.items[4].fill(), C_PLATFORM);
    EXPECT_EQ(cv.items[4].style.width, 2);
    const double uprights[] = {254, 260, 266, 272, 278, 284};  // the last 2 px inside the right post
    for (int i = 0; i < 6; ++i) {
        expect_coords(cv, cv.items[6 + i], {uprights[i], 121, uprights[i], 139});
        EXPECT_EQ(cv.items[6 + i].fill(), C_ROPE);
    }
    // Every 5 px from 121; the next would be 141, past the lower end of the uprights at 139.
    const double levels[] = {121, 126, 131, 136};
    for (int j = 0; j < 4; ++j) expect_coords(cv, cv.items[12 + j], {254, levels[j], 286, levels[j]});

    expect_last_flea(cv, 16, 130 + 5 * COS, 123 + 5 * SIN, 1, 0.0, 0.7);
}

TEST_F(CannonTest, WaitingFleaCreepsUpTheBarrel) {
    struct Case {
        CannonState state;
        double timer;
        double along;  // px from the breech
    };
    // The values fit 5 + 12 * timer / 1.5 with the fraction capped at 1: a timer of 0.75 gives 5 +
    // 6 = 11, and 99 gives 17.
    const Case cases[] = {
        {CannonState::load, 0.0, 5},
        {CannonState::load, 0.75, 11},
        {CannonState::ready, 0.0, 5},   // after loading by itself: back at the start
        {CannonState::ready, 99, 17},   // after a click: at the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer);
        CannonAct act(100, 135, 200);
        act.state = c.state;
        act.timer = c.timer;
        act.phase = 0.4;
        Canvas cv;
        Particles parts;
        act.draw(cv, parts);
        expect_last_flea(cv, 16, 130 + c.along * COS, 123 + c.along * SIN, 1, 0.4, 0.7);
    }
}

TEST_F(CannonTest, ShotFrameDrawsRecoilFlashAndSparkles) {
    CannonAct act(100, 135, 200);
    act.state = CannonState::fly;
    act.fx = 150;
    act.fy = 80;
    act.flash = 0.1;  // half way: radius 9
    act.recoil = 8;
    act.phase = 0.2;
    // Every draw is 0.5: the six sparkles, then the puff test, which passes.
    Canvas cv;
    Particles parts;
    act.draw(cv, parts);
    ASSERT_EQ(cv.items.size(), 4u + 2u + 2u + 6u + 4u + 16u);

    // SIN is negative, so subtracting moves the breech down, to about (125.4, 129.6); barrel,
    // body, wheel and flash all shift with it.
    const double cx = 130 - 8 * COS, cy = 123 - 8 * SIN;  // pushed back and down
    const double bx = cx + 26 * COS, by = cy + 26 * SIN;
    EXPECT_GT(cy, 123);
    expect_coords(cv, cv.items[0], {cx, cy, bx, by});
    expect_coords(cv, cv.items[2], {cx - 10, cy, cx + 10, cy + 14});
    expect_coords(cv, cv.items[3], {cx - 7, cy + 4, cx + 7, cy + 14});
    expect_coords(cv, cv.items[4], {bx - 9, by - 9, bx + 9, by + 9});
    EXPECT_EQ(cv.items[4].fill(), Colour("#FFA500"));
    EXPECT_EQ(cv.items[4].outline(), C_GOLD);
    EXPECT_EQ(cv.items[4].style.width, 2);
    expect_coords(cv, cv.items[5], {bx - 5.4, by - 5.4, bx + 5.4, by + 5.4});
    EXPECT_EQ(cv.items[5].fill(), Colour("#FFDD44"));
    EXPECT_TRUE(cv.items[5].outline().empty());
    expect_coords(cv, cv.items[6], {254, 135, 254, 121});  // the net does not recoil

    // The two flash items come before the net, which moves the flea's start from 16 to 18.
    expect_last_flea(cv, 18, 150, 80, 1, 0.6, 0.8);  // legs at triple speed
    ASSERT_EQ(parts.ps.size(), 6u + 2u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(parts.ps[i].shape, 's');
    for (std::size_t i = 6; i < 8; ++i) {
        EXPECT_EQ(parts.ps[i].x, 150);
        EXPECT_EQ(parts.ps[i].y, 80);
        EXPECT_EQ(parts.ps[i].color, Colour("#FFA500"));
    }
}

TEST_F(CannonTest, FlyingFleaTrailsPuffsOnAnEvenChance) {
    for (double u : {0.59, 0.6}) {
        CannonAct act(100, 135, 200);
        act.state = CannonState::fly;
        // With flash at 0 no sparkles use up draws, so the puff test takes this one; it passes
        // strictly below 0.6.
        rng.script = {u};
        rng.drawn = 0;
        Canvas cv;
        Particles parts;
        act.draw(cv, parts);
        EXPECT_EQ(parts.ps.size(), u < 0.6 ? 2u : 0u) << u;
    }
}

TEST_F(CannonTest, LandedFleaBouncesInAHatWithConfettiAtFirst) {
    struct Case {
        double timer;
        double u;             // the confetti draw, if any
        std::size_t draws;    // random draws taken before the confetti's own
        std::size_t confetti;
    };
    // At pi / 16 the bounce takes the sine of pi / 2, its top, so the flea is drawn at 117 - 6 =
    // 111. Confetti needs a timer below 0.5 and also a draw below 0.5.
    const Case cases[] = {
        {std::numbers::pi / 16, 0.49, 1, 3},  // bounce 6 px
        {0.4, 0.5, 1, 0},
        {0.5, 0.0, 0, 0},  // no draw at all from half a second on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timer " << c.timer);
        CannonAct act(100, 135, 200);
        act.state = CannonState::land;
        act.timer = c.timer;
        act.fx = 270;
        act.fy = 117;
        act.phase = 0.3;
        rng.script = {c.u};
        rng.drawn = 0;
        Canvas cv;
        Particles parts;
        act.draw(cv, parts);
        expect_last_flea(cv, 16, 270, 117 - std::abs(std::sin(8 * c.timer)) * 6, -1, 0.6, 0.85, true);
        ASSERT_EQ(parts.ps.size(), c.confetti);
        if (c.confetti == 0) {
            EXPECT_EQ(rng.drawn, c.draws);
        }
        for (const Particle& p : parts.ps) {
            EXPECT_EQ(p.x, 270);
            // 15 px above the resting height of 117; the bounce does not move the confetti's
            // origin.
            EXPECT_EQ(p.y, 102);
            EXPECT_EQ(p.shape, 'r');
        }
    }
}

}  // namespace
