// The aliased rasteriser: which pixel centres each shape takes, its edge rule, and that a clip
// changes no pixel inside it (the Wayland presenter redraws a frame box by box).

#include "render/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int W = 40, H = 30;
constexpr std::uint32_t INK = 0xFF102030;

struct Image {
    std::vector<std::uint32_t> px = std::vector<std::uint32_t>(W * H, 0);
    Raster raster(PixelBox clip = {0, 0, W, H}) {
        Raster r;
        r.pixels = px.data();
        r.stride = W;
        r.clip = clip;
        r.colour = INK;
        return r;
    }
    bool at(int x, int y) const { return px[static_cast<std::size_t>(y * W + x)] == INK; }
    int count() const {
        int n = 0;
        for (std::uint32_t p : px) n += p == INK;
        return n;
    }
    // The painted columns of row y, as "x1-x2" runs.
    std::string row(int y) const {
        std::string out;
        for (int x = 0; x < W; ++x) {
            if (!at(x, y) || (x > 0 && at(x - 1, y))) continue;
            int end = x;
            while (end + 1 < W && at(end + 1, y)) ++end;
            if (!out.empty()) out += ' ';
            out += std::to_string(x);
            out += '-';
            out += std::to_string(end);
        }
        return out;
    }
};

using P = Raster::Point;

// A centre on a left or top edge is inside, on a right or bottom edge outside.
TEST(Raster, EdgesThroughPixelCentresCountOnTheLeftAndTopOnly) {
    Image img;
    const P box[4] = {{2.5, 3.5}, {6.5, 3.5}, {6.5, 5.5}, {2.5, 5.5}};
    img.raster().fill_convex(box, 4);
    EXPECT_EQ(img.row(3), "2-5");
    EXPECT_EQ(img.row(4), "2-5");
    EXPECT_EQ(img.row(5), "");
    EXPECT_EQ(img.count(), 8);

    Image boxed;
    boxed.raster().fill_box(2, 3, 6, 5);
    EXPECT_EQ(boxed.px, img.px) << "whole-pixel boxes take the same pixels";
}

// Lines as the X server draws Tk's: butt ends at the end points' centres, one pixel wide.
TEST(Raster, LinesCoverThePixelsBetweenTheirEnds) {
    struct Case {
        const char* name;
        std::vector<P> points;
        double width;
        std::vector<std::string> rows;  // rows 0.. of the result
    };
    const Case cases[] = {
        {"horizontal, 1 px", {{2.5, 1.5}, {7.5, 1.5}}, 1, {"", "2-6", ""}},
        {"vertical, 1 px", {{3.5, 0.5}, {3.5, 3.5}}, 1, {"3-3", "3-3", "3-3", ""}},
        {"horizontal, 2 px", {{2.5, 2.5}, {7.5, 2.5}}, 2, {"", "2-6", "2-6", ""}},
        {"diagonal, 1 px", {{0.5, 0.5}, {6.5, 6.5}}, 1, {"0-0", "1-1", "2-2", "3-3", "4-4", "5-5", ""}},
    };
    for (const Case& c : cases) {
        Image img;
        img.raster().stroke_polyline(c.points, c.width, false);
        for (std::size_t y = 0; y < c.rows.size(); ++y)
            EXPECT_EQ(img.row(static_cast<int>(y)), c.rows[y]) << c.name << ", row " << y;
    }
}

// Dashes of 4 px on and 3 off from the first point, the pattern running on round corners.
TEST(Raster, DashesRunFromTheFirstPointAndRoundCorners) {
    Image straight;
    straight.raster().dash_polyline(std::vector<P>{{0.5, 1.5}, {20.5, 1.5}}, 1, false, 4, 3);
    EXPECT_EQ(straight.row(1), "0-3 7-10 14-17");
    EXPECT_EQ(straight.count(), 12);

    Image corner;  // 2 px right, then down: the first dash turns the corner, the second starts 3 px on
    corner.raster().dash_polyline(std::vector<P>{{0.5, 0.5}, {2.5, 0.5}, {2.5, 12.5}}, 1, false, 4, 3);
    EXPECT_EQ(corner.row(0), "0-2");
    EXPECT_EQ(corner.row(1), "2-2");
    EXPECT_EQ(corner.row(2), "");
    EXPECT_EQ(corner.row(4), "");
    EXPECT_EQ(corner.row(5), "2-2");
    EXPECT_EQ(corner.row(8), "2-2");
    EXPECT_EQ(corner.row(9), "");
}

// A wide corner: the round join fills the outside of the bend, the bevel cuts it off; both fill
// what the two segments alone leave open there.
TEST(Raster, RoundJoinsCoverTheBevelAndMore) {
    const std::vector<P> bend = {{4.5, 28.5}, {20.5, 8.5}, {36.5, 28.5}};
    Image segments, bevel, round;
    for (std::size_t i = 0; i + 1 < bend.size(); ++i)
        segments.raster().stroke_polyline(std::vector<P>{bend[i], bend[i + 1]}, 10, false);
    bevel.raster().stroke_polyline(bend, 10, false);
    round.raster().stroke_polyline(bend, 10, true);
    EXPECT_GT(bevel.count(), segments.count());
    EXPECT_GT(round.count(), bevel.count());
    for (int i = 0; i < W * H; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_TRUE(!segments.px[k] || bevel.px[k]) << i;
        EXPECT_TRUE(!bevel.px[k] || round.px[k]) << i;
    }
}

TEST(Raster, EllipsesAreSymmetricAndRingsHollow) {
    Image disc;
    disc.raster().fill_ellipse(20, 15, 8, 8);
    EXPECT_NEAR(disc.count(), std::numbers::pi * 64, 8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            EXPECT_EQ(disc.at(x, y), disc.at(39 - x, y)) << x << "," << y;
            EXPECT_EQ(disc.at(x, y), disc.at(x, 29 - y)) << x << "," << y;
        }
    Image ring;
    ring.raster().stroke_ellipse(20, 15, 8, 8, 0.5);
    EXPECT_FALSE(ring.at(20, 15));
    EXPECT_TRUE(ring.at(20, 7) || ring.at(19, 7));
    EXPECT_LT(ring.count(), disc.count() / 2);
    EXPECT_GT(ring.count(), 40);
    Image tiny;
    tiny.raster().stroke_ellipse(20, 15, 0.5, 0.5, 1.5);  // thicker than wide: a solid disc
    EXPECT_TRUE(tiny.at(19, 14) && tiny.at(20, 15));

    Image nothing;
    nothing.raster().fill_ellipse(20, 15, 0, 5);
    nothing.raster().stroke_polyline(std::vector<P>{{5, 5}, {5, 5}}, 3, true);
    nothing.raster().stroke_polyline(std::vector<P>{{5, 5}}, 3, true);
    EXPECT_EQ(nothing.count(), 0);
}

// Drawn in four clips, the shapes take the pixels they take drawn whole, and none outside.
TEST(Raster, AClipChangesNoPixelInsideIt) {
    auto draw = [](Raster r) {
        r.fill_ellipse(12.3, 11.7, 9.2, 6.1);
        r.stroke_ellipse(25, 14, 7, 9, 1);
        r.stroke_polyline(std::vector<P>{{1.5, 28.5}, {19.5, 3.5}, {38.5, 25.5}}, 3, true);
        const P tri[3] = {{30.2, 1.1}, {39.7, 9.3}, {22.8, 12.6}};
        r.fill_convex(tri, 3);
    };
    Image whole, parts;
    draw(whole.raster());
    for (const PixelBox clip : {PixelBox{0, 0, 17, 13}, PixelBox{17, 0, W, 13}, PixelBox{0, 13, 17, H},
                                PixelBox{17, 13, W, H}})
        draw(parts.raster(clip));
    EXPECT_EQ(parts.px, whole.px);
    EXPECT_GT(whole.count(), 300);

    Image inside;
    draw(inside.raster({10, 10, 20, 20}));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            EXPECT_TRUE(!inside.at(x, y) || (x >= 10 && x < 20 && y >= 10 && y < 20)) << x << "," << y;
}

}  // namespace
