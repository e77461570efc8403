/*
 * Tests a wind-up key whose spin follows an energy level and jumps when it is jolted. The cases
 * set its public fields by hand, step it with update and then read the fields back, or draw it on
 * a canvas and check the items by index. Because the index is the paint order, a glow ring,
 * painted first while the flash lasts, moves every other item up by one. An update eases the speed
 * towards 300 times the energy, turns the angle by that speed and runs the flash down; a jolt adds
 * speed and restarts the flash.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "acts/wind_up.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

// The keys draw no random numbers: any draw fails the test.
class WindUpTest : public ::testing::Test {
protected:
    ScriptedRandom rng{ScriptedRandom::EXACT};
};

// Ovals are stored as bounding boxes, so centre (45, 100) with radius 16 must read {29, 84, 61,
// 116}. The index is not checked here: callers assert the item count first.
void expect_circle(const Canvas& cv, std::size_t i, double px, double py, double r) {
    EXPECT_EQ(cv.items[i].kind, ItemKind::oval) << "item " << i;
    expect_coords(cv, i, {px - r, py - r, px + r, py + r});
}

TEST_F(WindUpTest, FreshKeyIsStillWithItsArmPointingRightAndNoGlow) {
    const WindUp key(45, 100);
    EXPECT_EQ(key.angle, 0);
    EXPECT_EQ(key.speed, 0);
    EXPECT_EQ(key.flash, 0);

    Canvas cv;
    key.draw(cv);
    // One wheel, one hub, ten teeth, a centre dot, the arm and its knob. It is an ASSERT because
    // the fixed indexes below would run past a shorter list.
    ASSERT_EQ(cv.items.size(), 15u);

    expect_circle(cv, 0, 45, 100, 16);
    EXPECT_EQ(cv.items[0].fill(), Colour("#B8860B"));
    EXPECT_EQ(cv.items[0].outline(), Colour("#8B6914"));
    EXPECT_EQ(cv.items[0].style.width, 2);

    expect_circle(cv, 1, 45, 100, 6);
    EXPECT_EQ(cv.items[1].fill(), Colour("#D4A017"));
    EXPECT_EQ(cv.items[1].outline(), Colour("#B8860B"));
    EXPECT_EQ(cv.items[1].style.width, 1);

    for (std::size_t i = 0; i < 10; ++i) {
        // Ten teeth stand 36 degrees apart on a radius of 20: tooth 0 is centred at (65, 100), so
        // its box is {62, 97, 68, 103}.
        const double b = static_cast<double>(i) * std::numbers::pi / 5;
        const double tx = 45 + 20 * std::cos(b), ty = 100 + 20 * std::sin(b);
        const Item& tooth = cv.items[2 + i];
        EXPECT_EQ(tooth.kind, ItemKind::rectangle);
        expect_coords(cv, 2 + i, {tx - 3, ty - 3, tx + 3, ty + 3});
        EXPECT_EQ(tooth.fill(), Colour("#B8860B"));
        EXPECT_EQ(tooth.outline(), Colour("#8B6914"));
        EXPECT_EQ(tooth.style.width, 1);
    }

    expect_circle(cv, 12, 45, 100, 2);
    EXPECT_EQ(cv.items[12].fill(), Colour("#8B6914"));
    EXPECT_TRUE(cv.items[12].outline().empty());

    EXPECT_EQ(cv.items[13].kind, ItemKind::line);
    // The arm is 29 px long, from x 45 to 74, and the knob sits on its end.
    expect_coords(cv, 13, {45, 100, 74, 100});
    EXPECT_EQ(cv.items[13].fill(), Colour("#8B6914"));
    EXPECT_EQ(cv.items[13].style.width, 3);

    expect_circle(cv, 14, 74, 100, 4);
    EXPECT_EQ(cv.items[14].fill(), Colour("#D4A017"));
    EXPECT_EQ(cv.items[14].outline(), Colour("#8B6914"));
    EXPECT_EQ(cv.items[14].style.width, 1);
}

TEST_F(WindUpTest, AngleIsDegreesAndGrowingTurnsClockwiseOnScreen) {
    WindUp key(100, 100);
    key.angle = 90;  // y grows downward: the arm points down
    Canvas cv;
    key.draw(cv);
    expect_coords(cv, 13, {100, 100, 100, 129});
    expect_coords(cv, 2, {97, 117, 103, 123});  // the first tooth lies under the arm
}

TEST_F(WindUpTest, SpeedEasesToThreeHundredTimesEnergyWithoutOvershoot) {
    for (const double e : {0.0, 0.25, 0.5, 1.0}) {
        SCOPED_TRACE(e);
        WindUp key(0, 0);
        double prev = key.speed;
        // Each 0.1 s step closes 0.3 of the gap, so after 120 steps about 0.7^120 of it is left,
        // far below the tolerance.
        for (int i = 0; i < 120; ++i) {
            key.update(0.1, e);
            EXPECT_GE(key.speed, prev);
            EXPECT_LE(key.speed, 300 * e);
            prev = key.speed;
        }
        EXPECT_NEAR(key.speed, 300 * e, 1e-9);
    }
}

TEST_F(WindUpTest, OneUpdateEasesSpeedThenTurnsByIt) {
    WindUp key(0, 0);
    key.speed = 100;
    key.angle = 10;
    key.update(0.05, 0.8);  // target 240
    // The speed becomes 100 + 140 * 0.15 = 121, and the angle 10 + 121 * 0.05 = 16.05. Turning by
    // the old speed would give 15, so this pins the order of the two steps.
    EXPECT_NEAR(key.speed, 100 + 140 * 0.05 * 3, 1e-12);
    EXPECT_NEAR(key.angle, 10 + key.speed * 0.05, 1e-12);
}

TEST_F(WindUpTest, AtZeroEnergyTheKeySlowsToAHaltAndNeverTurnsBack) {
    WindUp key(0, 0);
    key.speed = 250;
    double angle = key.angle;
    for (int i = 0; i < 300; ++i) {
        const double before = key.speed;
        key.update(0.1, 0);
        // With a target of 0 each step keeps 70 percent: 250, 175, 122.5 and so on.
        EXPECT_NEAR(key.speed, before * 0.7, 1e-9);
        EXPECT_GE(key.speed, 0);
        EXPECT_GE(key.angle, angle);
        angle = key.angle;
    }
    EXPECT_LT(key.speed, 1e-9);
}

TEST_F(WindUpTest, JoltsAddSpeedAndResetTheFlash) {
    WindUp key(0, 0);
    key.jolt(1.0);
    EXPECT_EQ(key.speed, 200);
    EXPECT_EQ(key.flash, 0.3);
    // This drops the speed to 140 and runs the flash down, so the next jolt shows whether the
    // flash is set or added to.
    key.update(0.1, 0);
    key.jolt(0.9);  // three keystrokes
    EXPECT_NEAR(key.speed, 200 * 0.7 + 180, 1e-9);
    EXPECT_EQ(key.flash, 0.3);  // set back, not added
    key.jolt(0.5);
    EXPECT_NEAR(key.speed, 200 * 0.7 + 280, 1e-9);
    EXPECT_EQ(key.flash, 0.3);
    key.jolt(0);
    EXPECT_NEAR(key.speed, 200 * 0.7 + 280, 1e-9);
}

TEST_F(WindUpTest, GlowRingShrinksWithTheFlashAndEnds) {
    WindUp key(45, 100);
    key.jolt(1.0);
    const double dt = 0.033;
    key.update(dt, 0.5);
    Canvas cv;
    key.draw(cv);
    ASSERT_EQ(cv.items.size(), 16u);
    // The update has already taken one dt off the flash: 24 + 15 * 0.267 = 28.005 px.
    expect_circle(cv, 0, 45, 100, 24 + 15 * (0.3 - dt));
    EXPECT_EQ(cv.items[0].outline(), C_GLOW);
    EXPECT_TRUE(cv.items[0].fill().empty());
    EXPECT_EQ(cv.items[0].style.width, 2);
    expect_circle(cv, 1, 45, 100, 16);  // the wheel follows

    // Starts at 1 to count the update above. Nine steps take off 0.297 s, so the tenth ends the
    // flash, which must stop at exactly 0.
    int frames = 1;
    while (key.flash > 0) {
        key.update(dt, 0.5);
        ++frames;
        ASSERT_LT(frames, 20);
    }
    EXPECT_EQ(frames, 10);  // 0.3 s at 33 ms a frame
    EXPECT_EQ(key.flash, 0);
    cv.clear();
    key.draw(cv);
    EXPECT_EQ(cv.items.size(), 15u);
}

TEST_F(WindUpTest, AngleIsNeverWrappedAndDrawsAsItsRemainder) {
    WindUp key(0, 0);
    for (int i = 0; i < 100; ++i) key.update(0.1, 1);  // ten seconds near 300 degrees a second
    EXPECT_GT(key.angle, 2000);

    WindUp old(200, 60), fresh(200, 60);
    // Whole turns plus 45 degrees, so both keys should look alike. Both already run at their
    // target speed, and the update takes each 30 degrees further.
    old.angle = 360.0 * 100000 + 45;  // after days of turning
    old.speed = 300;
    fresh.angle = 45;
    fresh.speed = 300;
    old.update(0.1, 1);
    fresh.update(0.1, 1);
    EXPECT_GT(old.angle, 360.0 * 100000);
    Canvas a, b;
    old.draw(a);
    fresh.draw(b);
    ASSERT_EQ(a.items.size(), b.items.size());
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        auto ca = a.coords_of(a.items[i]);
        auto cb = b.coords_of(b.items[i]);
        ASSERT_EQ(ca.size(), cb.size());
        // Not an exact match, since a huge angle keeps fewer digits after the point.
        for (std::size_t k = 0; k < ca.size(); ++k) EXPECT_NEAR(ca[k], cb[k], 1e-6);
    }
}

TEST_F(WindUpTest, DrawingChangesNoField) {
    WindUp key(10, 20);
    key.angle = 33;
    key.speed = 44;
    // Above zero, so that the glow ring is drawn as well.
    key.flash = 0.2;
    Canvas cv;
    key.draw(cv);
    EXPECT_EQ(key.angle, 33);
    EXPECT_EQ(key.speed, 44);
    EXPECT_EQ(key.flash, 0.2);
}

}  // namespace
