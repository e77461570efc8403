/*
 * Draws bunting, tent peaks and banners into fresh canvases and checks the display items they
 * leave: kind, colours, coordinates, tags. Items are looked up by index, so the order of drawing,
 * which decides what covers what, is tested along with the shapes. The expected numbers are worked
 * out by hand from the arguments of each call. Where the count of items varies with the width, the
 * tests count from the end of the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "painters/scenery.h"
#include "stage/palette.h"
#include "test_support.h"

namespace {

// ---- pennant line ----

TEST(Bunting, SevenHundredPixelStageHasFortyFivePennantsFourteenApart) {
    Canvas cv;
    draw_bunting(cv, 35, 665, 5, 6);
    // The span of 630 px holds 630 / 14 = 45 gaps. Each gap's left end carries a pennant, the
    // right end of the line none, and the string comes last: 45 + 1 items.
    ASSERT_EQ(cv.items.size(), 46u);
    for (std::size_t k = 0; k < 45; ++k) {
        const Item& p = cv.items[k];
        ASSERT_EQ(p.kind, ItemKind::polygon) << k;
        EXPECT_EQ(p.fill(), C_BUNTING[k % 5]) << k;
        EXPECT_TRUE(p.outline().empty()) << k;
        const auto c = coords(cv, k);
        ASSERT_EQ(c.size(), 6u);
        // The first coordinate is the pennant's top left corner, 5 px left of its middle.
        const double px = c[0] + 5;
        EXPECT_NEAR(px, 35 + 14.0 * static_cast<double>(k), 1e-9) << k;
        // Top edge 10 px wide on the string, point 10 px below.
        EXPECT_NEAR(c[2], px + 5, 1e-9);
        EXPECT_EQ(c[1], c[3]);
        EXPECT_NEAR(c[4], px, 1e-9);
        EXPECT_NEAR(c[5], c[1] + 10, 1e-9);
        EXPECT_EQ(cv.tag_of(p), "f");
    }
    EXPECT_EQ(cv.items[0].fill(), Colour("#E63946"));
    EXPECT_EQ(cv.items[5].fill(), cv.items[0].fill());  // the sixth repeats the first
    EXPECT_NEAR(coords(cv, 44)[0] + 5, 651, 1e-9);
    EXPECT_EQ(cv.items[44].fill(), Colour("#E9C46A"));

    const Item& string = cv.items[45];
    EXPECT_EQ(string.kind, ItemKind::line);
    EXPECT_EQ(string.fill(), Colour("#AAA"));
    EXPECT_EQ(string.style.width, 1.0);
    EXPECT_TRUE(string.style.smooth);
    const auto pts = coords(cv, 45);
    // The string passes through both ends of every gap: 46 points of two coordinates, one point
    // more than there are pennants.
    ASSERT_EQ(pts.size(), 92u);
    EXPECT_NEAR(pts[0], 35, 1e-9);
    EXPECT_NEAR(pts[1], 5, 1e-9);
    EXPECT_NEAR(pts[90], 665, 1e-9);
    EXPECT_NEAR(pts[91], 5, 1e-9);
    double lowest = 0;
    for (std::size_t i = 1; i < pts.size(); i += 2) lowest = std::max(lowest, pts[i]);
    // Y grows downwards, so the largest is the lowest: 5 plus the sag of 6. With 45 gaps the
    // middle of the span falls between two points, which reach about 10.996; hence the wider
    // tolerance.
    EXPECT_NEAR(lowest, 11, 0.01);
}

TEST(Bunting, WideStageSpreadsItsPennantsJustOverFourteenApart) {
    Canvas cv;
    draw_bunting(cv, 35, 1885, 5, 6);
    ASSERT_EQ(cv.items.size(), 133u);
    const double pitch = coords(cv, 1)[0] - coords(cv, 0)[0];
    // 1850 / 14 is 132.14, cut to 132 whole gaps, which are then stretched to fill the span: about
    // 14.015 px each.
    EXPECT_NEAR(pitch, 1850.0 / 132, 1e-9);
    EXPECT_GT(pitch, 14);
    EXPECT_EQ(coords(cv, 132).size(), 2u * 133);
}

TEST(Bunting, ShortAndReversedSpans) {
    {
        Canvas cv;
        // One gap puts string points at the two ends only, where the sag is zero, so the default
        // sag does not show.
        draw_bunting(cv, 100, 114, 20);
        ASSERT_EQ(cv.items.size(), 2u);
        EXPECT_NEAR(coords(cv, 0)[0] + 5, 100, 1e-9);
        expect_coords(cv, 1, {100, 20, 114, 20}, 1e-9);  // straight: sin(pi) is zero
    }
    {
        Canvas cv;
        draw_bunting(cv, 100, 128, 20, 7);
        ASSERT_EQ(cv.items.size(), 3u);
        EXPECT_NEAR(coords(cv, 0)[0] + 5, 100, 1e-9);
        EXPECT_NEAR(coords(cv, 1)[0] + 5, 114, 1e-9);
        EXPECT_NEAR(coords(cv, 1)[1], 27, 1e-9);
        expect_coords(cv, 2, {100, 20, 114, 27, 128, 20}, 1e-9);
    }
    // Below one full pitch of 14 px nothing is drawn, not even the string: 113.9 leaves 13.9.
    // Empty and reversed spans end the same way.
    for (double x2 : {113.9, 100.0, 90.0, 50.0, -1000.0}) {
        Canvas cv;
        draw_bunting(cv, 100, x2, 20);
        EXPECT_TRUE(cv.items.empty()) << x2;
    }
}

// ---- tent peaks ----

// The sample index i of each stripe, recovered from its base's left end.
std::vector<int> stripe_samples(double w) {
    Canvas cv;
    draw_tent_peak(cv, 0, 6, w);
    std::vector<int> found;
    // Item 0 is the tent's body and the last two are pole and flag, so the stripes lie between.
    // Written as k + 2 because size() - 2 would wrap round on a list shorter than two.
    for (std::size_t k = 1; k + 2 < cv.items.size(); ++k) {
        const double sx = coords(cv, k)[0];
        // Undoes the mapping of sample i to 5 + i / w * (w - 10), the base being inset 5 px on
        // each side. At w = 164.57, i = 36 lands at 38.81 and comes back as 36; rounding absorbs
        // the floating-point error.
        found.push_back(static_cast<int>(std::lround((sx - 5) / (w - 10) * w)));
    }
    return found;
}

TEST(TentPeak, HundredPixelPeakHasOneStripe) {
    Canvas cv;
    draw_tent_peak(cv, 0, 0, 100);
    ASSERT_EQ(cv.items.size(), 4u);
    EXPECT_EQ(cv.items[0].kind, ItemKind::polygon);
    expect_coords(cv, 0, {5, 20, 50, -3, 95, 20});
    EXPECT_EQ(cv.items[0].fill(), C_TENT_RED);
    EXPECT_TRUE(cv.items[0].outline().empty());

    EXPECT_EQ(cv.items[1].kind, ItemKind::polygon);
    // The stripe's base is 7 px wide with its middle at 8.5, which is 41.5 left of the axis at 50.
    // The tip keeps 0.3 of that distance and so leans towards the peak: 50 - 12.45 = 37.55.
    expect_coords(cv, 1, {5, 20, 12, 20, 50 - 0.3 * 41.5, 2});
    EXPECT_EQ(cv.items[1].fill(), C_TENT_STRIPE);
    EXPECT_TRUE(cv.items[1].outline().empty());

    EXPECT_EQ(cv.items[2].kind, ItemKind::line);
    expect_coords(cv, 2, {50, -3, 50, -14});
    EXPECT_EQ(cv.items[2].fill(), C_GOLD);
    EXPECT_EQ(cv.items[2].style.width, 1.0);

    EXPECT_EQ(cv.items[3].kind, ItemKind::polygon);
    expect_coords(cv, 3, {50, -14, 58, -11, 50, -8});
    EXPECT_EQ(cv.items[3].fill(), C_TENT_RED);
    EXPECT_TRUE(cv.items[3].outline().empty());
    for (const Item& item : cv.items) EXPECT_EQ(cv.tag_of(item), "f");
}

TEST(TentPeak, StripePatternDependsOnTheWidth) {
    // The samples found are multiples of 18, but which of them carry a stripe changes with the
    // width, so the lists are spelled out instead of computed.
    EXPECT_EQ(stripe_samples(0.9 * 1280 / 7), (std::vector<int>{0, 36, 72, 108, 144}));
    EXPECT_EQ(stripe_samples(0.9 * 1920 / 7), (std::vector<int>{0, 18, 54, 72, 108, 162, 198, 216}));
    EXPECT_EQ(stripe_samples(100), (std::vector<int>{0}));
}

TEST(TentPeak, FlagAboveTheCanvasIsCreatedAllTheSame) {
    Canvas cv;
    draw_tent_peak(cv, 200, 6, 100);
    const std::size_t n = cv.items.size();
    ASSERT_GE(n, 3u);
    // The peak is at y = 6 - 3 = 3 and the pole rises 11 px from there to -8. Negative coordinates
    // must be kept, neither clamped nor dropped.
    expect_coords(cv, n - 2, {250, 3, 250, -8});
    expect_coords(cv, n - 1, {250, -8, 258, -5, 250, -2});
}

// ---- banner ----

constexpr const char* TITLE = "~ HOPLARKETTE ~";

TEST(Banner, TitleWithoutGlowIsClothTextAndFourStuds) {
    Canvas cv;
    draw_banner(cv, 640, 24, TITLE);
    ASSERT_EQ(cv.items.size(), 6u);

    EXPECT_EQ(cv.items[0].kind, ItemKind::rectangle);
    // 15 characters make the cloth 129 wide and 18 high, centred on the point given: 640 ± 64.5
    // and 24 ± 9.
    expect_coords(cv, 0, {575.5, 15, 704.5, 33});
    EXPECT_EQ(cv.items[0].fill(), C_BANNER_BG);
    EXPECT_EQ(cv.items[0].outline(), C_GOLD);
    EXPECT_EQ(cv.items[0].style.width, 2.0);

    EXPECT_EQ(cv.items[1].kind, ItemKind::text);
    EXPECT_EQ(cv.text_of(cv.items[1]), TITLE);
    expect_coords(cv, 1, {640, 24});
    EXPECT_EQ(cv.items[1].fill(), C_BANNER_FG);
    EXPECT_EQ(cv.items[1].style.font_size, 9);
    EXPECT_EQ(cv.items[1].style.anchor, Anchor::center);

    const double corners[4][2] = {{575.5, 15}, {704.5, 15}, {575.5, 33}, {704.5, 33}};  // TL, TR, BL, BR
    for (std::size_t k = 0; k < 4; ++k) {
        const Item& stud = cv.items[2 + k];
        EXPECT_EQ(stud.kind, ItemKind::oval);
        expect_coords(cv, 2 + k, {corners[k][0] - 3, corners[k][1] - 3, corners[k][0] + 3, corners[k][1] + 3});
        EXPECT_EQ(stud.fill(), C_GOLD);
        EXPECT_TRUE(stud.outline().empty());
    }
    for (const Item& item : cv.items) EXPECT_EQ(cv.tag_of(item), "f");
}

TEST(Banner, ClothSizeFollowsTheCharacterCount) {
    struct Case {
        const char* text;
        double w;
    };
    // The width is 24 plus 7 per character, not per byte: the last text has 5 bytes in UTF-8 and
    // would come out at 59 if bytes were counted.
    const Case cases[] = {{TITLE, 129}, {"", 24}, {"A", 31}, {"\xC3\xA9t\xC3\xA9", 45}};  // "été": 3 characters
    for (const Case& k : cases) {
        Canvas cv;
        draw_banner(cv, 0, 0, k.text);
        expect_coords(cv, 0, {-k.w / 2, -9, k.w / 2, 9});
    }
}

TEST(Banner, GlowFrameGrowsAndThickensWithTheGlow) {
    struct Case {
        double glow;
        double gw, gh, width;
    };
    // The frame is the cloth of 129 by 18 grown by 20 and 12 times the glow: 0.3 gives 135 by
    // 21.6. Its line has a whole width that never falls below 1, and at 0.92 it is still 2, not 3.
    const Case cases[] = {{1.0, 149, 30, 3}, {0.92, 147.4, 29.04, 2}, {0.3, 135, 21.6, 1}, {0.01, 129.2, 18.12, 1}};
    for (const Case& k : cases) {
        Canvas cv;
        draw_banner(cv, 640, 24, TITLE, k.glow);
        // The frame is drawn first and moves every other item up by one index.
        ASSERT_EQ(cv.items.size(), 7u) << k.glow;
        const Item& frame = cv.items[0];
        EXPECT_EQ(frame.kind, ItemKind::rectangle);
        expect_coords(cv, 0, {640 - k.gw / 2, 24 - k.gh / 2, 640 + k.gw / 2, 24 + k.gh / 2}, 1e-9);
        EXPECT_TRUE(frame.fill().empty()) << k.glow;
        EXPECT_EQ(frame.outline(), C_GLOW);
        EXPECT_EQ(frame.style.width, k.width) << k.glow;
        EXPECT_EQ(cv.items[1].fill(), C_BANNER_BG);  // cloth over the frame
    }
    // A glow of zero or less leaves the frame out altogether, so the cloth is item 0 again.
    for (double glow : {0.0, -0.5}) {
        Canvas cv;
        draw_banner(cv, 640, 24, TITLE, glow);
        EXPECT_EQ(cv.items.size(), 6u) << glow;
        EXPECT_EQ(cv.items[0].fill(), C_BANNER_BG);
    }
}

}  // namespace
