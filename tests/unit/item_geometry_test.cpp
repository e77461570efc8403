/*
 * Checks how item coordinates become whole pixels, and that a line or oval with an empty colour
 * yields no points.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/item_geometry.h"

namespace {

TEST(ItemGeometryTest, RoundsAsTkAndLeavesOutWhatPaintsNothing) {
    EXPECT_EQ(to_pixel(2.5), 3);
    EXPECT_EQ(to_pixel(-2.5), -3);
    // Far-off coordinates stop at the largest signed 16-bit value, so they cannot wrap round.
    EXPECT_EQ(to_pixel(1e9), 32767);
    EXPECT_EQ(line_width(0.2), 1);
    EXPECT_EQ(line_width(2.5), 3);
    Canvas cv;
    cv.line({0, 0, 10, 10}, {.fill = ""});
    cv.oval(0, 0, 10, 10, {.outline = "", .width = 1});
    cv.rectangle(5.2, 5, 5.4, 9, {.fill = "#000"});  // rounds to no width: widened by a pixel
    std::vector<PixelPoint> p;
    EXPECT_FALSE(item_points(cv, cv.items[0], p));
    EXPECT_FALSE(item_points(cv, cv.items[1], p));
    ASSERT_TRUE(item_points(cv, cv.items[2], p));
    EXPECT_EQ(p[1].x - p[0].x, 1);
}

}  // namespace
