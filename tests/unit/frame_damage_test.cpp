#include <gtest/gtest.h>

#include <vector>

#include "render/frame_damage.h"
#include "stage/palette.h"

namespace {

// Measures an item as the presenters do, apart from text, whose box here is its anchor point's.
auto measure_in(const Canvas& cv, std::vector<PixelPoint>& points) {
    return [&cv, &points](const Item& item, std::uint64_t& hash, std::uint64_t& look) {
        if (!item_points(cv, item, points)) return PixelBox{};
        item_hashes(cv, item, points, hash, look);
        return stroke_box(points, line_width(item.style.width));
    };
}

// The boxes of the shape and look differences of `now` against `before` (items in list order).
struct Diff {
    BoxList shape, looks;
};

Diff diff(const Canvas& before, const Canvas& now) {
    FrameDiff d;
    std::vector<PixelPoint> points;
    Diff out;
    d.compare(before, measure_in(before, points), out.shape, out.looks);
    d.compare(now, measure_in(now, points), out.shape, out.looks);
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

// An item's look is all of it that shows: each option changed alone, with nothing moving,
// changes it, and a change of colour alone leaves the painted pixels' shape as it is. Each case
// paints one item twice, the second time with the option changed.
TEST(FrameDiffTest, EachOptionThatShowsChangesTheLookAlone) {
    struct Case {
        const char* option;
        void (*paint)(Canvas& cv, bool changed);
        bool colour;  // a colour alone: the shape stays
    };
    const Case cases[] = {
        {"a line's fill",
         [](Canvas& cv, bool c) { cv.line({10, 10, 60, 40, 90, 10}, {.fill = c ? C_GOLD : C_ROPE}); }, true},
        {"a line's width",
         [](Canvas& cv, bool c) { cv.line({10, 10, 60, 40, 90, 10}, {.width = c ? 3.0 : 1.0}); }, false},
        {"a line's dash", [](Canvas& cv, bool c) { cv.line({10, 10, 60, 40, 90, 10}, {.dash = c}); }, false},
        {"a line's smooth", [](Canvas& cv, bool c) { cv.line({10, 10, 60, 40, 90, 10}, {.smooth = c}); }, false},
        {"an oval's fill", [](Canvas& cv, bool c) { cv.oval(10, 10, 50, 40, {.fill = c ? C_GOLD : C_FLEA}); }, true},
        {"an oval's outline",
         [](Canvas& cv, bool c) { cv.oval(10, 10, 50, 40, {.outline = c ? C_GOLD : C_FLEA}); }, true},
        {"an oval's width", [](Canvas& cv, bool c) { cv.oval(10, 10, 50, 40, {.width = c ? 3.0 : 1.0}); }, false},
        {"a rectangle's fill",
         [](Canvas& cv, bool c) { cv.rectangle(10, 10, 50, 40, {.fill = c ? C_GOLD : C_FLEA}); }, true},
        {"a rectangle's outline",
         [](Canvas& cv, bool c) { cv.rectangle(10, 10, 50, 40, {.fill = C_GROUND, .outline = c ? C_GOLD : C_FLEA}); },
         true},
        {"a rectangle's width",
         [](Canvas& cv, bool c) { cv.rectangle(10, 10, 50, 40, {.width = c ? 2.0 : 1.0}); }, false},
        {"a polygon's fill",
         [](Canvas& cv, bool c) { cv.polygon({10, 40, 30, 10, 50, 40}, {.fill = c ? C_GOLD : C_TENT_RED}); }, true},
        {"a polygon's outline",
         [](Canvas& cv, bool c) { cv.polygon({10, 40, 30, 10, 50, 40}, {.outline = c ? C_GOLD : C_FLEA}); }, true},
        {"a polygon's width",
         [](Canvas& cv, bool c) { cv.polygon({10, 40, 30, 10, 50, 40}, {.outline = C_FLEA, .width = c ? 3.0 : 1.0}); },
         false},
        {"a text's fill", [](Canvas& cv, bool c) { cv.text(50, 20, "HOP", {.fill = c ? C_GOLD : C_FLEA}); }, true},
        {"a text's font size", [](Canvas& cv, bool c) { cv.text(50, 20, "HOP", {.font_size = c ? 12 : 9}); }, false},
        {"a text's string", [](Canvas& cv, bool c) { cv.text(50, 20, c ? "HIP" : "HOP"); }, false},
        {"a text's anchor",
         [](Canvas& cv, bool c) { cv.text(50, 20, "HOP", {.anchor = c ? Anchor::e : Anchor::center}); }, false},
    };
    for (const Case& c : cases) {
        Canvas before, after;
        c.paint(before, false);
        c.paint(after, true);
        const Diff d = diff(before, after);
        EXPECT_FALSE(d.looks.empty()) << c.option;
        EXPECT_EQ(d.shape.empty(), c.colour) << c.option;
        EXPECT_TRUE(diff(after, after).looks.empty()) << c.option;
    }
}

// A presenter's side: the first frame and the first after invalidate() change the whole stage,
// boxes are clipped to it, and the items to redraw are those that meet the boxes, in list order.
TEST(FrameDamageTest, WholeStageAtFirstClippedBoxesAndTheItemsThatMeetThem) {
    FrameDamage damage(200, 100);
    std::vector<PixelPoint> points;
    auto frame = [&](double x) {
        Canvas cv;
        cv.rectangle(0, 80, 200, 100, {.fill = C_GROUND, .outline = ""});
        cv.oval(x, 60, x + 30, 90, {.fill = C_FLEA});  // down into the ground
        cv.line({150, 10, 190, 10});
        return cv;
    };
    const Canvas first = frame(20), moved = frame(185);
    auto whole = [&](const BoxList& b) {
        return b.boxes.size() == 1 && b.bounds.x1 == 0 && b.bounds.y1 == 0 && b.bounds.x2 == 200 && b.bounds.y2 == 100;
    };

    damage.update(first, measure_in(first, points));
    EXPECT_TRUE(whole(damage.shape) && whole(damage.looks));
    damage.update(first, measure_in(first, points));
    EXPECT_TRUE(damage.looks.empty());

    // The flea runs out over the right edge: its boxes end there.
    damage.update(moved, measure_in(moved, points));
    ASSERT_FALSE(damage.shape.empty());
    EXPECT_EQ(damage.shape.bounds.x2, 200);
    EXPECT_LT(damage.shape.bounds.x1, 20);
    std::vector<ItemKind> met;
    damage.each_meeting(moved, PixelBox{180, 60, 200, 70}, [&](const Item& item) { met.push_back(item.kind); });
    EXPECT_EQ(met, std::vector<ItemKind>({ItemKind::oval}));
    met.clear();
    damage.each_meeting(moved, damage.shape, [&](const Item& item) { met.push_back(item.kind); });
    EXPECT_EQ(met, std::vector<ItemKind>({ItemKind::rectangle, ItemKind::oval}));

    damage.invalidate();
    damage.update(moved, measure_in(moved, points));
    EXPECT_TRUE(whole(damage.shape) && whole(damage.looks));
}

}  // namespace
