/*
 * Steps an expanding ring and a rising word by hand and reads back what they draw. update(dt)
 * moves the state and decides when alive ends, while draw(cv) turns the present state into canvas
 * items, so a test can also write r or life directly and draw without an update. A dead effect
 * draws nothing. Item counts are asserted before any item is indexed, because a failed ASSERT
 * leaves the test at once.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "effects/floating_text.h"
#include "effects/shockwave.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

TEST(Shockwave, StartsSmallAndAliveWithItsDefaults) {
    const Shockwave w(10, 20);
    EXPECT_EQ(w.r, 5);
    EXPECT_EQ(w.max_r, 120);
    EXPECT_EQ(w.speed, 250);
    EXPECT_EQ(w.color, C_CLICK_RING);
    EXPECT_TRUE(w.alive);
}

// One frame adds 300 / 30 = 10 to the starting radius of 5. The outer oval then reaches 15 px from
// the centre (400, 60), and the inner one 0.7 of that, 10.5 px.
TEST(Shockwave, ClickRingAfterOneFrameHasAWideOuterAndAThinGoldInnerRing) {
    Shockwave w(400, 60, C_CLICK_RING, 180, 300);
    w.update(1.0 / 30);
    EXPECT_NEAR(w.r, 15, 1e-9);
    Canvas cv;
    w.draw(cv);
    ASSERT_EQ(cv.items.size(), 2u);
    EXPECT_EQ(cv.items[0].kind, ItemKind::oval);
    expect_coords(cv, 0, {385, 45, 415, 75});
    EXPECT_EQ(cv.items[0].outline(), C_CLICK_RING);
    EXPECT_TRUE(cv.items[0].fill().empty());  // hollow
    EXPECT_EQ(cv.items[0].style.width, 2.0);
    expect_coords(cv, 1, {389.5, 49.5, 410.5, 70.5});
    EXPECT_EQ(cv.items[1].outline(), C_GOLD);
    EXPECT_TRUE(cv.items[1].fill().empty());
    EXPECT_EQ(cv.items[1].style.width, 1.0);
    for (const Item& item : cv.items) EXPECT_EQ(cv.tag_of(item), "f");
}

// Both limits are fractions of max_r: 60 is a third of 180 and 108 is 0.6 of it. The cases stand
// one unit to either side of each limit.
TEST(Shockwave, ThinsOutAndLosesItsInnerRingAsItGrows) {
    struct Case {
        double r;
        std::size_t items;
        double outer_width;
    };
    // Click ring, max_r 180: 2 px up to r 60, inner ring below r 108.
    const Case cases[] = {{5, 2, 2}, {59, 2, 2}, {61, 2, 1}, {107, 2, 1}, {109, 1, 1}, {179, 1, 1}};
    for (const Case& k : cases) {
        Shockwave w(0, 0, C_CLICK_RING, 180, 300);
        w.r = k.r;
        Canvas cv;
        w.draw(cv);
        ASSERT_EQ(cv.items.size(), k.items) << k.r;
        EXPECT_EQ(cv.items[0].style.width, k.outer_width) << k.r;
        if (k.items == 2) {
            EXPECT_EQ(cv.items[1].style.width, 1.0) << k.r;
        }
    }
}

TEST(Shockwave, RingExactlyAtItsMaximumLivesOneMoreFrame) {
    Shockwave w(0, 0, "#123456", 120, 40);
    w.r = 100;
    // 40 * 0.5 = 20 brings r to exactly 120 without rounding, so this tests the limit itself: only
    // a radius above max_r ends the ring.
    w.update(0.5);
    ASSERT_EQ(w.r, 120);
    EXPECT_TRUE(w.alive);
    Canvas cv;
    w.draw(cv);
    ASSERT_EQ(cv.items.size(), 1u);
    EXPECT_EQ(cv.items[0].style.width, 1.0);
    EXPECT_EQ(cv.items[0].outline(), Colour("#123456"));

    w.update(0.01);
    EXPECT_FALSE(w.alive);
    EXPECT_GT(w.r, 120);  // not clamped
    // Without this the ring drawn above would still be counted.
    cv.clear();
    w.draw(cv);
    EXPECT_TRUE(cv.items.empty());

    w.r = 10;  // a dead ring never comes back
    w.update(0.01);
    EXPECT_FALSE(w.alive);
}

TEST(Shockwave, ClickRingDiesAfterAboutSixTenthsOfASecond) {
    Shockwave w(0, 0, C_CLICK_RING, 180, 300);
    int frames = 0;
    // The cap keeps a ring that never dies from hanging the test. After 17 frames r is 175, still
    // within 180.
    while (w.alive && frames < 100) {
        w.update(1.0 / 30);
        ++frames;
    }
    EXPECT_EQ(frames, 18);  // r 5 + 300 * 18 / 30 = 185 > 180
}

TEST(FloatingText, StartsWithItsDefaults) {
    const FloatingText t(1, 2, "HOP");
    EXPECT_EQ(t.text, "HOP");
    EXPECT_EQ(t.color, C_GOLD);
    EXPECT_EQ(t.size, 11);
    EXPECT_EQ(t.life, 1.2);
    EXPECT_EQ(t.maxl, 1.2);
    EXPECT_EQ(t.vy, -45);
    EXPECT_TRUE(t.alive);
}

// The move comes first, 80 - 45 * 0.1 = 75.5, and then vy shrinks by the factor 0.96. A negative
// vy rises, since y grows downwards.
TEST(FloatingText, OneUpdateRisesWithTheOldSpeedThenSlowsDown) {
    FloatingText t(100, 80, "BOING", "#FFDD00", 14);
    t.update(0.1);
    EXPECT_NEAR(t.y, 75.5, 1e-9);
    EXPECT_NEAR(t.vy, -43.2, 1e-9);
    EXPECT_NEAR(t.life, 1.1, 1e-9);
    EXPECT_EQ(t.x, 100);
    EXPECT_TRUE(t.alive);
}

TEST(FloatingText, LivesAboutThirtySixFramesAndRisesAboutTwentyNinePixels) {
    FloatingText t(100, 80, "HOP", "#FFFFAA", 8);
    int frames = 0;
    while (t.alive && frames < 100) {
        t.update(1.0 / 30);
        ++frames;
    }
    EXPECT_EQ(frames, 36);
    // The factor 0.96 applies per update, whatever dt is: the first frame moves 1.5 px, each later
    // one 0.96 of the step before, and 36 of them add up to about 28.9. Another frame rate would
    // give another height.
    EXPECT_NEAR(80 - t.y, 28.9, 0.5);
    EXPECT_EQ(t.x, 100);
    Canvas cv;
    t.draw(cv);
    EXPECT_TRUE(cv.items.empty());  // dead words draw nothing
}

// Below half of maxl the font is size * life / 0.6, cut to a whole number and held at 7 or more.
// Size 14 at life 0.55 gives 12.8, so 12; at 0.34 it gives 7.9, so 7.
TEST(FloatingText, ShrinksInWholePointsOverTheSecondHalfOfItsLife) {
    struct Case {
        int size;
        double life;
        int font;
    };
    const Case cases[] = {
        {8, 1.2, 8},  {8, 0.6, 8},   {8, 0.59, 7},  {8, 0.01, 7},                // keystroke word
        {14, 1.2, 14}, {14, 0.6, 14}, {14, 0.58, 13}, {14, 0.55, 12},            // click word
        {14, 0.35, 8}, {14, 0.34, 7}, {14, 0.01, 7},
        {7, 1.2, 7},  {7, 0.3, 7},   {5, 1.2, 7},   {5, 0.05, 7},                // never below 7
    };
    for (const Case& k : cases) {
        FloatingText t(50, 40, "WORD", "#FFDD00", k.size);
        t.life = k.life;
        Canvas cv;
        t.draw(cv);
        ASSERT_EQ(cv.items.size(), 1u);
        EXPECT_EQ(cv.items[0].style.font_size, k.font) << "size " << k.size << " life " << k.life;
    }
}

TEST(FloatingText, DrawsOneCentredTextItem) {
    const FloatingText t(50, 40, "WHOOSH", "#FFDD00", 14);
    Canvas cv;
    t.draw(cv);
    ASSERT_EQ(cv.items.size(), 1u);
    const Item& item = cv.items[0];
    EXPECT_EQ(item.kind, ItemKind::text);
    EXPECT_EQ(cv.text_of(item), "WHOOSH");
    EXPECT_EQ(item.fill(), Colour("#FFDD00"));
    EXPECT_EQ(item.style.anchor, Anchor::center);
    EXPECT_EQ(cv.tag_of(item), "f");
    const auto c = cv.coords_of(item);
    EXPECT_EQ(c[0], 50);
    EXPECT_EQ(c[1], 40);
}

}  // namespace
