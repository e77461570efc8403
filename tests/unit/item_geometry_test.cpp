#include <gtest/gtest.h>

#include <vector>

#include "stage/item_geometry.h"

namespace {

// The boxes of the shape and look differences of `now` against `before` (items in list order),
// measured as the presenters measure them.
struct Diff {
    BoxList shape, looks;
};

Diff diff(const Canvas& before, const Canvas& now) {
    FrameDiff d;
    std::vector<PixelPoint> points;
    auto measure = [&](const Canvas& cv) {
        return [&](const Item& item, std::uint64_t& hash, std::uint64_t& look) {
            if (!item_points(cv, item, points)) return PixelBox{};
            item_hashes(cv, item, points, hash, look);
            return stroke_box(points, line_width(item.style.width));
        };
    };
    Diff out;
    d.compare(before, measure(before), out.shape, out.looks);
    d.compare(now, measure(now), out.shape, out.looks);
    return out;
}

TEST(FrameDiffTest, NamesTheBoxesOfWhatChangedAndNothingElse) {
    auto scene = [](double flea_x, Colour glow, bool swap) {
        Canvas cv;
        cv.rectangle(0, 130, 400, 150, {.fill = "#5C3A1E", .outline = ""});
        if (swap) cv.oval(300, 20, 320, 40, {.fill = glow});
        cv.oval(flea_x, 100, flea_x + 10, 110, {.fill = "#2D1810"});
        if (!swap) cv.oval(300, 20, 320, 40, {.fill = glow});
        cv.line({10, 10, 60, 10.2});
        return cv;
    };
    struct Case {
        const char* what;
        Canvas now;
        int shape;     // boxes of shape changes
        int looks;     // boxes of any change
    };
    const Canvas start = scene(50, "#FFD700", false);
    const Case cases[] = {
        {"the same frame", scene(50, "#FFD700", false), 0, 0},
        {"a move under half a pixel", scene(50.3, "#FFD700", false), 0, 0},
        {"two items trade places in the list", scene(50, "#FFD700", true), 0, 0},
        {"a colour alone", scene(50, "#FFFFFF", false), 0, 1},
        {"a flea moves far", scene(150, "#FFD700", false), 2, 2},
        {"a flea moves far while two trade places", scene(150, "#FFD700", true), 2, 2},
    };
    for (const Case& c : cases) {
        const Diff d = diff(start, c.now);
        EXPECT_EQ(d.shape.boxes.size(), static_cast<std::size_t>(c.shape)) << c.what;
        EXPECT_EQ(d.looks.boxes.size(), static_cast<std::size_t>(c.looks)) << c.what;
    }
    // The moved flea's boxes are where it was and where it is.
    const Diff moved = diff(start, scene(150, "#FFD700", false));
    ASSERT_EQ(moved.shape.boxes.size(), 2u);
    auto holds = [&](int x, int y) {
        for (const PixelBox& b : moved.shape.boxes)
            if (x >= b.x1 && x < b.x2 && y >= b.y1 && y < b.y2) return true;
        return false;
    };
    EXPECT_TRUE(holds(50, 100) && holds(60, 110) && holds(150, 100) && holds(160, 110));
    EXPECT_FALSE(holds(100, 105));
}

TEST(FrameDiffTest, ItemsBornAndGoneAndAnEmptyFrame) {
    Canvas one, two, none;
    one.oval(10, 10, 20, 20, {.fill = "#000"});
    two = one;
    two.polygon({100, 10, 120, 30, 100, 30}, {.fill = "#000"});
    EXPECT_EQ(diff(one, two).shape.boxes.size(), 1u) << "born";
    EXPECT_EQ(diff(two, one).shape.boxes.size(), 1u) << "gone";
    EXPECT_EQ(diff(two, none).shape.boxes.size(), 2u) << "all gone";
    EXPECT_TRUE(diff(none, none).looks.empty());
}

TEST(ItemGeometryTest, RoundsAsTkAndLeavesOutWhatPaintsNothing) {
    EXPECT_EQ(to_pixel(2.5), 3);
    EXPECT_EQ(to_pixel(-2.5), -3);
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
