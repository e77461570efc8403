/*
 * Drives the activity meter through a fake input whose keys, buttons and cursor the tests set
 * between polls. Each poll compares the input with what the sampler last saw, adds energy for new
 * presses and for cursor travel, drains it, clamps it to 0..100 and lets a smoothed copy follow;
 * e() gives that copy as a fraction of 1. The order of steps matters throughout: what is set
 * before an Energy is built becomes its starting cursor position, but a key or button already down
 * then still counts as new at the first poll.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_platform.h"
#include "platform/platform.h"
#include "sensing/energy.h"

namespace {

class EnergyTest : public ::testing::Test {
protected:
    FakeInput input;
    // Must stay declared after input: members are initialised in declaration order, and this one
    // is made from it.
    InputServices services = input.services();
};

TEST_F(EnergyTest, AsksTheFortyFiveKeysThenBothButtonsInOrder) {
    Energy energy(services);
    // Drops whatever was asked during construction, so the list holds the questions of one poll
    // only.
    input.asked.clear();
    energy.poll(0.04);
    std::vector<int> expected;
    for (int vk = 65; vk <= 90; ++vk) expected.push_back(vk);
    for (int vk = 48; vk <= 57; ++vk) expected.push_back(vk);
    for (int vk : {32, 13, 8, 9, 187, 188, 189, 190, 191, 1, 2}) expected.push_back(vk);
    EXPECT_EQ(input.asked, expected);
    EXPECT_EQ(input.refreshes, 2);  // once when built, once per poll
}

TEST_F(EnergyTest, WorkedExamples) {
    {
        Energy energy(services);
        input.press('K');
        energy.poll(0.04);
        // A key adds 5 and the drain takes 5 * 0.04 = 0.2. The smoothed value then moves dt / 0.2
        // = a fifth of the way from 0 to 4.8, which is 0.96.
        EXPECT_DOUBLE_EQ(energy.val, 4.8);
        EXPECT_DOUBLE_EQ(energy._smooth, 0.96);
        EXPECT_DOUBLE_EQ(energy.e(), 0.0096);
        EXPECT_EQ(energy.new_keys, 1);
        // The fake is shared by both blocks. A K left down would count as new for the next sampler
        // and add 5 to its result.
        input.release('K');
    }
    {
        Energy energy(services);
        input.cursor = {30, 40};
        energy.poll(0.04);
        EXPECT_DOUBLE_EQ(energy.mouse_speed, 50.0);
        // Travel adds 4.5 * 50 * 0.04 = 9, less the drain of 0.2.
        EXPECT_NEAR(energy.val, 8.8, 1e-12);
        EXPECT_NEAR(energy._smooth, 1.76, 1e-12);
    }
}

TEST_F(EnergyTest, CursorTravelCountsInLogicalPx) {
    // The same sweep of the hand crosses twice the device px at scale 2: the same energy.
    for (double scale : {1.0, 1.5, 2.0}) {
        // Has to come before the sampler is built, or the last position of the previous round
        // would be its starting point.
        input.cursor = {0, 0};
        Energy energy(services);
        energy.set_scale(scale);
        input.cursor = {static_cast<int>(30 * scale), static_cast<int>(40 * scale)};
        energy.poll(0.04);
        EXPECT_DOUBLE_EQ(energy.mouse_speed, 50.0) << scale;
        EXPECT_NEAR(energy.val, 8.8, 1e-12) << scale;
    }
    // The dead zone too: 3 device px at scale 2 are 1.5 logical px, nothing.
    input.cursor = {0, 0};
    Energy energy(services);
    energy.set_scale(2.0);
    input.cursor = {3, 0};
    energy.poll(0.04);
    // The dead zone holds back the energy, not the reading: mouse_speed still reports the travel.
    // It is the distance since the last poll and is not divided by dt.
    EXPECT_DOUBLE_EQ(energy.mouse_speed, 1.5);
    EXPECT_EQ(energy.val, 0.0);
}

// Measured from (0, 0) instead, the first poll would report about 583 px of travel and the meter
// would not stay at zero.
TEST_F(EnergyTest, IdleStaysAtZeroAndFirstPollComparesAgainstConstruction) {
    input.cursor = {500, 300};
    Energy energy(services);
    for (int i = 0; i < 100; ++i) {
        energy.poll(1.0 / 30);
        EXPECT_EQ(energy.e(), 0.0);
        EXPECT_FALSE(energy.clicked);
        EXPECT_EQ(energy.new_keys, 0);
        EXPECT_EQ(energy.mouse_speed, 0.0);
    }
}

TEST_F(EnergyTest, HeldKeysCountOnceAndAgainAfterRelease) {
    input.press('A');  // already down when the sampler is built: new at the first poll
    Energy energy(services);
    energy.poll(0.03);
    EXPECT_EQ(energy.new_keys, 1);
    for (int i = 0; i < 5; ++i) {
        energy.poll(0.03);
        EXPECT_EQ(energy.new_keys, 0);  // held, auto-repeat adds nothing
    }
    input.release('A');
    energy.poll(0.03);
    EXPECT_EQ(energy.new_keys, 0);
    input.press('A');
    energy.poll(0.03);
    EXPECT_EQ(energy.new_keys, 1);
}

TEST_F(EnergyTest, KeysOutsideThePolledSetAreIgnored) {
    Energy energy(services);
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_LWIN, 112 /* F1 */, 27 /* Escape */, 96 /* keypad 0 */}) input.press(vk);
    energy.poll(0.03);
    EXPECT_EQ(energy.new_keys, 0);
    EXPECT_EQ(energy.val, 0.0);
}

TEST_F(EnergyTest, ThreeKeysAndBothButtonsAtOnePoll) {
    Energy energy(services);
    input.press('1');
    input.press(VK_SPACE);
    input.press(VK_OEM_2);
    input.press(VK_LBUTTON);
    input.press(VK_RBUTTON);
    // With dt 0 there is no drain, so the sum is exact: 5 for each of three keys and 15 for each
    // button. clicked is a single flag for both buttons.
    energy.poll(0.0);
    EXPECT_EQ(energy.new_keys, 3);
    EXPECT_TRUE(energy.clicked);
    EXPECT_DOUBLE_EQ(energy.val, 15.0 + 30.0);
    energy.poll(0.0);
    EXPECT_FALSE(energy.clicked);  // a button held is not a new press
    EXPECT_EQ(energy.new_keys, 0);
}

TEST_F(EnergyTest, ButtonHeldAtConstructionClicksAtFirstPoll) {
    input.press(VK_RBUTTON);
    Energy energy(services);
    energy.poll(0.03);
    EXPECT_TRUE(energy.clicked);
}

TEST_F(EnergyTest, DeadZoneAndDtZero) {
    struct Case {
        CursorPos to;
        double dt;
        double val;
    };
    const Case cases[] = {
        {{2, 0}, 0.04, 0.0},                   // exactly 2 px: nothing
        {{0, 0}, 0.04, 0.0},                   // no motion
        {{0, 0}, 0.0, 0.0},                    // dt 0
        {{3, 4}, 0.0, 0.0},                    // travel at dt 0 adds nothing
        {{2, 1}, 0.04, 0.0},                   // sqrt(5) px: adds 0.40, the drain takes 0.2
    };
    for (const auto& c : cases) {
        input.cursor = {0, 0};
        Energy energy(services);
        input.cursor = c.to;
        energy.poll(c.dt);
        double speed = std::hypot(c.to.x, c.to.y);
        EXPECT_DOUBLE_EQ(energy.mouse_speed, speed);
        // The limit is strict, so travel of exactly 2 px adds nothing. The drain cannot take the
        // value below zero.
        double expected = speed > 2 ? std::max(0.0, speed * 4.5 * c.dt - 5 * c.dt) : 0.0;
        EXPECT_NEAR(energy.val, expected, 1e-12) << c.to.x << "," << c.to.y;
        if (c.dt == 0) {
            EXPECT_EQ(energy._smooth, 0.0);
        }
    }
}

TEST_F(EnergyTest, DtZeroStillReportsKeysAndClicks) {
    Energy energy(services);
    input.press('Z');
    input.press(VK_LBUTTON);
    energy.poll(0.0);
    EXPECT_EQ(energy.new_keys, 1);
    EXPECT_TRUE(energy.clicked);
    // Presses add fixed amounts that do not depend on dt: 5 for the key and 15 for the button.
    EXPECT_EQ(energy.val, 20.0);
    EXPECT_EQ(energy.e(), 0.0);  // smoothing does not move at dt 0
}

TEST_F(EnergyTest, ClampComesAfterAllAdditions) {
    Energy energy(services);
    energy.val = 98.0;
    input.press(VK_LBUTTON);
    energy.poll(0.04);
    // 98 + 15 - 0.2 = 112.8 is cut to 100. Clamping before the drain would leave 99.8.
    EXPECT_EQ(energy.val, 100.0);

    // The left button is still down, so this sampler counts a click as well as the jump.
    Energy jump(services);
    input.cursor = {1000, 0};
    jump.poll(0.04);  // 4.5 * 1000 * 0.04 = 180 before the clamp
    EXPECT_EQ(jump.val, 100.0);
    EXPECT_LE(jump.e(), 1.0);
}

TEST_F(EnergyTest, DrainsFromFullInTwentySeconds) {
    Energy energy(services);
    energy.val = 100.0;
    // Starting both values level makes the gap checked below come from the drain alone. At 30
    // polls a second it settles near 0.83.
    energy._smooth = 100.0;
    for (int i = 0; i < 300; ++i) energy.poll(1.0 / 30);  // 10 s
    EXPECT_NEAR(energy.val, 50.0, 1e-9);
    // The smoothed value trails the drain by about one time constant (0.2 s) of it: 5/s x 0.2 s.
    EXPECT_GT(energy._smooth, energy.val);
    EXPECT_LT(energy._smooth - energy.val, 1.0);
    for (int i = 0; i < 300; ++i) energy.poll(1.0 / 30);
    EXPECT_NEAR(energy.val, 0.0, 1e-9);
    // Rounding may leave a tiny remainder after 20 s; one more second lets the clamp bring val to
    // exactly 0.
    for (int i = 0; i < 30; ++i) energy.poll(1.0 / 30);
    EXPECT_EQ(energy.val, 0.0);
    EXPECT_GE(energy.e(), 0.0);
}

TEST_F(EnergyTest, NegativeOrNonFiniteDtIsTreatedAsZero) {
    for (double dt : {-3600.0, -0.01, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
        input.cursor = {0, 0};
        Energy energy(services);
        energy.val = 50.0;
        energy._smooth = 40.0;
        input.cursor = {300, 400};
        energy.poll(dt);
        EXPECT_EQ(energy.val, 50.0) << dt;
        EXPECT_EQ(energy._smooth, 40.0) << dt;
        // The travel is still measured, but with dt taken as 0 it adds no energy.
        EXPECT_EQ(energy.mouse_speed, 500.0);
    }
}

// (0, 0) is an ordinary position, not a sign of a failed read, so both the way there and the way
// back count 100 px.
TEST_F(EnergyTest, OriginReadBetweenTwoPositionsCountsAsTravel) {
    input.cursor = {100, 0};
    Energy energy(services);
    input.cursor = {0, 0};
    energy.poll(0.03);
    EXPECT_EQ(energy.mouse_speed, 100.0);
    input.cursor = {100, 0};
    energy.poll(0.03);
    EXPECT_EQ(energy.mouse_speed, 100.0);
}

TEST_F(EnergyTest, ResumeForgetsWhatHappenedWhileTheShowWasAway) {
    Energy energy(services);
    energy.poll(0.04);
    input.cursor = {900, 700};  // meanwhile the cursor travelled, a key and a button went down
    input.press('K');
    input.press(VK_LBUTTON);
    // Takes the present cursor, keys and buttons as already known. This differs from construction,
    // after which a held key or button is new at the first poll.
    energy.resume();
    energy.poll(0.1);
    EXPECT_EQ(energy.mouse_speed, 0.0);
    EXPECT_EQ(energy.new_keys, 0);
    EXPECT_FALSE(energy.clicked);
    EXPECT_EQ(energy.val, 0.0);
    input.release('K');  // what happens after resume counts again
    // This poll has to see K up. Without it the release and the new press would fall between two
    // polls and K would look held all along.
    energy.poll(0.04);
    input.press('K');
    energy.poll(0.04);
    EXPECT_EQ(energy.new_keys, 1);
}

TEST(EnergyConstant, ConstantPlatformNeverSeesActivity) {
    // Keeps only the input part; the rest of the temporary platform is gone after this statement.
    InputServices services = make_constant_platform().input;
    Energy energy(services);
    for (int i = 0; i < 50; ++i) {
        energy.poll(0.05);
        EXPECT_EQ(energy.e(), 0.0);
        EXPECT_FALSE(energy.clicked);
        EXPECT_EQ(energy.new_keys, 0);
        EXPECT_EQ(energy.mouse_speed, 0.0);
    }
}

}  // namespace
