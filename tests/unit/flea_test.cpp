/*
 * Draws fleas with draw_flea on a fresh canvas and checks the recorded items for coordinates,
 * colours, widths and tags. Items are found by position in the list, so the index constants below
 * hold only while the drawing order stays the same: 16 items for the bare flea, then three more
 * for the hat. Expected numbers are worked out for a flea at the origin with y growing downwards,
 * and the later tests vary facing, scale, phase, hat and tag one or two at a time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>

#include "painters/flea.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

// Item indices in creation order.
constexpr std::size_t BODY = 0, HEAD = 1, STALK1 = 2, KNOB1 = 3, STALK2 = 4, KNOB2 = 5, EYE = 6, PUPIL = 7,
                      GLINT = 8, BLUSH = 9, LEG0 = 10, CROWN = 16, BRIM = 17, BAND = 18;

// Passes no tag, so these canvases carry draw_flea's default one, which the first test expects to
// be "f".
Canvas flea(double x, double y, int face = 1, double phase = 0, double sc = 1.0, bool hat = false) {
    Canvas cv;
    draw_flea(cv, x, y, face, phase, sc, hat);
    return cv;
}

TEST(Flea, FacingRightAtTheOriginMatchesTheFigure) {
    const Canvas cv = flea(0, 0);
    // A fatal check, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(cv.items.size(), 16u);
    const ItemKind kinds[] = {ItemKind::oval, ItemKind::oval, ItemKind::line, ItemKind::oval,
                              ItemKind::line, ItemKind::oval, ItemKind::oval, ItemKind::oval,
                              ItemKind::oval, ItemKind::oval, ItemKind::line, ItemKind::line,
                              ItemKind::line, ItemKind::line, ItemKind::line, ItemKind::line};
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(cv.items[k].kind, kinds[k]) << k;
        EXPECT_EQ(cv.tag_of(cv.items[k]), "f") << k;
    }

    expect_coords(cv, BODY, {-6, -5, 6, 5});
    EXPECT_EQ(cv.items[BODY].fill(), C_FLEA);
    EXPECT_EQ(cv.items[BODY].outline(), Colour("#1a0f0a"));
    // Head centre (5, -4), radius 4.5; the eye, antennae and hat positions are easiest to check
    // from this centre.
    expect_coords(cv, HEAD, {0.5, -8.5, 9.5, 0.5});
    EXPECT_EQ(cv.items[HEAD].fill(), C_FLEA_LT);
    EXPECT_EQ(cv.items[HEAD].outline(), C_FLEA);

    // -95 degrees first, then -45, both from the top of the head.
    expect_coords(cv, STALK1, {7, -8.5, 6.477, -14.477}, 1e-3);
    // Stalks are 6 long: 6 cos 45 is 4.243, so this tip is (7 + 4.243, -8.5 - 4.243). A knob's box
    // reaches 1 px from its tip on each side.
    expect_coords(cv, STALK2, {7, -8.5, 11.243, -12.743}, 1e-3);
    expect_coords(cv, KNOB1, {5.477, -15.477, 7.477, -13.477}, 1e-3);
    expect_coords(cv, KNOB2, {10.243, -13.743, 12.243, -11.743}, 1e-3);
    for (std::size_t k : {STALK1, KNOB1, STALK2, KNOB2}) EXPECT_EQ(cv.items[k].fill(), C_FLEA) << k;
    EXPECT_TRUE(cv.items[KNOB1].outline().empty());

    expect_coords(cv, EYE, {4.5, -6.5, 8.5, -2.5});
    EXPECT_EQ(cv.items[EYE].fill(), C_EYE_W);
    // The eye's centre is (6.5, -4.5); the pupil's is (6.9, -4.2), 0.4 right and 0.3 down, with
    // radius 1.2.
    expect_coords(cv, PUPIL, {5.7, -5.4, 8.1, -3.0});
    EXPECT_EQ(cv.items[PUPIL].fill(), C_PUPIL);
    expect_coords(cv, GLINT, {5.8, -5.8, 7.2, -4.7});
    EXPECT_EQ(cv.items[GLINT].fill(), Colour("#FFFFFF"));
    expect_coords(cv, BLUSH, {7, -3.5, 10, -1.8});
    EXPECT_EQ(cv.items[BLUSH].fill(), C_BLUSH);
    for (std::size_t k : {EYE, PUPIL, GLINT, BLUSH}) EXPECT_TRUE(cv.items[k].outline().empty()) << k;

    // Three points: hip, knee, foot. The upper segment is 4 long and the lower 3; the hip is 1
    // above the body's bottom edge at y 5.
    expect_coords(cv, LEG0, {-4, 4, -6.5764, 7.0598, -7.8010, 9.7984}, 1e-3);
    for (std::size_t k = LEG0; k < 16; ++k) {
        EXPECT_EQ(cv.items[k].fill(), C_FLEA) << k;
        EXPECT_EQ(cv.items[k].style.width, 1.0) << k;
        EXPECT_FALSE(cv.items[k].style.smooth) << k;
    }
    // Hips 4 px apart, one pair each: the second pair's first leg starts under the centre.
    EXPECT_NEAR(coords(cv, LEG0 + 2)[0], 0, 1e-12);
    EXPECT_NEAR(coords(cv, LEG0 + 4)[0], 4, 1e-12);
}

TEST(Flea, FacingLeftMirrorsTheHeadButNotTheAntennaeOrTheLegs) {
    const Canvas right = flea(0, 0, 1);
    const Canvas left = flea(0, 0, -1);
    ASSERT_EQ(left.items.size(), 16u);
    expect_coords(left, HEAD, {-9.5, -8.5, -0.5, 0.5});
    expect_coords(left, PUPIL, {-8.1, -5.4, -5.7, -3.0});
    for (std::size_t k : {EYE, GLINT, BLUSH}) {
        const auto r = coords(right, k);
        // Mirroring swaps the two x edges as well as their signs, so the box keeps its smaller x
        // first: the eye's 4.5 to 8.5 becomes -8.5 to -4.5.
        expect_coords(left, k, {-r[2], r[1], -r[0], r[3]});
    }
    // Same directions from the moved base: -45 degrees first now, then -95.
    expect_coords(left, STALK1, {-7, -8.5, -2.757, -12.743}, 1e-3);
    // The base moves to x -7 but the offset is the same as when facing right: -7 - 0.523 = -7.523.
    expect_coords(left, STALK2, {-7, -8.5, -7.523, -14.477}, 1e-3);
    expect_coords(left, BODY, coords(right, BODY));
    for (std::size_t k = LEG0; k < 16; ++k) expect_coords(left, k, coords(right, k));
}

TEST(Flea, DoubleScaleDoublesAllButThePixelOffsetsAndOutlines) {
    const Canvas cv = flea(0, 0, 1, 0, 2.0);
    expect_coords(cv, BODY, {-12, -10, 12, 10});
    expect_coords(cv, HEAD, {1, -17, 19, 1});
    EXPECT_EQ(cv.items[BODY].style.width, 1.0);
    EXPECT_EQ(cv.items[HEAD].style.width, 1.0);
    EXPECT_EQ(cv.items[STALK1].style.width, 1.0);
    // Antenna base (14, -17); knob still 2 px across.
    const auto tip = coords(cv, STALK1);
    EXPECT_NEAR(tip[0], 14, 1e-9);
    EXPECT_NEAR(tip[1], -17, 1e-9);
    EXPECT_NEAR(std::hypot(tip[2] - tip[0], tip[3] - tip[1]), 12, 1e-9);
    // Built from the measured tip, so this checks the knob's size and centring without depending
    // on the stalk's angle.
    expect_coords(cv, KNOB1, {tip[2] - 1, tip[3] - 1, tip[2] + 1, tip[3] + 1});
    // Eye centre (13, -9), pupil radius 2.4, pupil shifted 0.4 right and 0.3 down.
    expect_coords(cv, PUPIL, {13.4 - 2.4, -8.7 - 2.4, 13.4 + 2.4, -8.7 + 2.4});
    // Hips 1 px above the body's lowest point (y 10), 8 px apart.
    const auto leg = coords(cv, LEG0);
    EXPECT_NEAR(leg[0], -8, 1e-12);
    EXPECT_NEAR(leg[1], 9, 1e-12);
    for (std::size_t k = LEG0; k < 16; ++k) EXPECT_EQ(cv.items[k].style.width, 2.0) << k;
}

// Hip, knee and foot of every leg, in creation order (i = 0, 1, 2; side +1 then -1), at the
// origin and scale 1. The pairs run 0.33 of a cycle apart; the leg cycle's full turn is 6.283,
// so after a thousand cycles the legs have drifted visibly from where 2 pi would put them.
struct LegCase {
    double phase;
    // One row per leg, holding x and y of the hip, knee and foot in turn.
    double pts[6][6];
};

// A turn of 6.283 falls about 0.000185 rad short of 2 pi, so 1000 cycles add up to 0.185 rad. That
// shifts the first foot's x from -7.8010 to -7.7564, far more than the 1e-3 tolerance.
TEST(Flea, EveryLegFollowsItsPairPhaseAndSide) {
    const LegCase cases[] = {
        {0.0,
         {{-4, 4, -6.5764, 7.0598, -7.8010, 9.7984},
          {-4, 4, -2.6383, 7.7611, -1.8619, 10.6589},
          {0, 4, -2.0492, 7.4352, -2.4134, 10.4130},
          {0, 4, 2.6002, 7.0395, 3.8091, 9.7852},
          {4, 4, 2.6902, 7.7795, 1.9827, 10.6949},
          {4, 4, 5.9962, 7.4663, 6.3388, 10.4466}}},
        {1000.0,
         {{-4, 4, -6.5026, 7.1204, -7.7564, 9.8458},
          {-4, 4, -2.7056, 7.7848, -2.0227, 10.7060},
          {0, 4, -2.1791, 7.3543, -2.6075, 10.3236},
          {0, 4, 2.5341, 7.0949, 3.7782, 9.8248},
          {4, 4, 2.7394, 7.7962, 2.1239, 10.7324},
          {4, 4, 6.1285, 7.3866, 6.5299, 10.3597}}},
    };
    for (const LegCase& c : cases) {
        SCOPED_TRACE(c.phase);
        const Canvas cv = flea(0, 0, 1, c.phase);
        for (std::size_t k = 0; k < 6; ++k) {
            const double* p = c.pts[k];
            expect_coords(cv, LEG0 + k, {p[0], p[1], p[2], p[3], p[4], p[5]}, 1e-3);
        }
    }
}

TEST(Flea, LegsAreOnePixelWideAtTheActsScales) {
    // 0.5 shows that the width does not drop below 1, and 1.99 that a fraction is cut off, not
    // rounded up; scale 2 gives width 2 in the test above.
    for (double sc : {0.5, 0.7, 0.85, 1.0, 1.99}) {
        const Canvas cv = flea(0, 0, 1, 0, sc);
        for (std::size_t k = LEG0; k < 16; ++k) EXPECT_EQ(cv.items[k].style.width, 1.0) << sc;
    }
}

TEST(Flea, LegsSwingWithinTheirRangesAndRepeatEveryCycle) {
    // Upper segments: side +1 (even legs) between 108 and 132 degrees, side -1 between 48 and 72.
    for (int step = 0; step <= 20; ++step) {
        const double phase = step * 0.05;
        const Canvas cv = flea(0, 0, 1, phase);
        for (std::size_t k = LEG0; k < 16; ++k) {
            const auto p = coords(cv, k);
            // With y downwards, 90 degrees points straight down and larger angles lean left. Thus
            // the even legs swing 12 degrees about 120 and the odd ones 12 about 60, while the
            // lower segments swing 10 about 105 and 75.
            const double upper = std::atan2(p[3] - p[1], p[2] - p[0]) * 180 / std::numbers::pi;
            const double lower = std::atan2(p[5] - p[3], p[4] - p[2]) * 180 / std::numbers::pi;
            if ((k - LEG0) % 2 == 0) {
                EXPECT_GE(upper, 108 - 1e-9);
                EXPECT_LE(upper, 132 + 1e-9);
                EXPECT_GE(lower, 95 - 1e-9);
                EXPECT_LE(lower, 115 + 1e-9);
            } else {
                EXPECT_GE(upper, 48 - 1e-9);
                EXPECT_LE(upper, 72 + 1e-9);
                EXPECT_GE(lower, 65 - 1e-9);
                EXPECT_LE(lower, 85 + 1e-9);
            }
        }
    }
    const Canvas a = flea(0, 0, 1, 0.0);
    const Canvas b = flea(0, 0, 1, 1.0);
    const Canvas c = flea(0, 0, 1, 0.25);
    double moved = 0;
    for (std::size_t k = LEG0; k < 16; ++k) {
        // Phase 1 is not quite a full turn, so the match is close but not exact.
        expect_coords(b, k, coords(a, k), 0.01);
        const auto pa = coords(a, k);
        const auto pc = coords(c, k);
        // Keeps the largest sideways foot shift of the six. The pairs are out of step, so some
        // feet may barely move in this quarter; one that does is enough. Without this check,
        // motionless legs could pass the range and repeat checks.
        moved = std::max(moved, std::abs(pa[4] - pc[4]));
    }
    EXPECT_GT(moved, 0.5);  // a quarter cycle later the feet have moved
}

TEST(Flea, TopHatSitsOnTheHeadCentre) {
    const Canvas cv = flea(100, 50, 1, 0, 2.0, true);
    ASSERT_EQ(cv.items.size(), 19u);
    for (std::size_t k : {CROWN, BRIM, BAND}) EXPECT_EQ(cv.items[k].kind, ItemKind::rectangle) << k;
    // At scale 2 the head centre is (110, 42) and its top is y 33. The crown spans 6 px each side
    // of x 110 and ends 1 px below that top; the band rests on the brim's upper edge at y 32.
    expect_coords(cv, CROWN, {104, 19, 116, 34});
    expect_coords(cv, BRIM, {100, 32, 120, 36});
    expect_coords(cv, BAND, {104, 28, 116, 32});
    for (std::size_t k : {CROWN, BRIM}) {
        EXPECT_EQ(cv.items[k].fill(), Colour("#1a1a2e")) << k;
        EXPECT_EQ(cv.items[k].outline(), Colour("#333")) << k;
        EXPECT_EQ(cv.items[k].style.width, 1.0) << k;
    }
    EXPECT_EQ(cv.items[BAND].fill(), C_TENT_RED);
    EXPECT_TRUE(cv.items[BAND].outline().empty());

    const Canvas left = flea(100, 50, -1, 0, 2.0, true);
    expect_coords(left, CROWN, {84, 19, 96, 34});  // head centre 90
}

TEST(Flea, GivesEveryItemTheTagItIsGiven) {
    Canvas cv;
    // Called directly because the helper takes no tag; the hat is on so that its three items are
    // covered too.
    draw_flea(cv, 0, 0, 1, 0, 1.0, true, "other");
    ASSERT_EQ(cv.items.size(), 19u);
    for (const Item& item : cv.items) EXPECT_EQ(cv.tag_of(item), "other");
}

}  // namespace
