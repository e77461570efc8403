/*
 * Checks the canvas as an ordered list of drawing items, where each call appends one and its
 * coordinates, text and tag are read back through the canvas. The tests go from what an item
 * answers when its style leaves a value unset or gives an empty colour, to data and order being
 * kept, to clear holding on to its storage for the next frame. The last one pins layout and
 * palette constants.
 */
#include <gtest/gtest.h>

#include "stage/canvas.h"
#include "platform/platform.h"
#include "stage/layout.h"
#include "stage/palette.h"

namespace {

struct DefaultCase {
    ItemKind kind;
    const char* fill;
    const char* outline;
};

// Passes geometry only, so that every style value and the tag come from the defaults.
void add_plain(Canvas& cv, ItemKind kind) {
    switch (kind) {
        case ItemKind::line: cv.line({0, 0, 10, 10}); break;
        case ItemKind::oval: cv.oval(0, 0, 10, 10); break;
        case ItemKind::rectangle: cv.rectangle(0, 0, 10, 10); break;
        case ItemKind::polygon: cv.polygon({0, 0, 10, 0, 5, 5}); break;
        case ItemKind::text: cv.text(5, 5, "hi"); break;
    }
}

TEST(Canvas, EachKindTakesItsDefaultsWhenNothingIsSet) {
    const DefaultCase cases[] = {
        {ItemKind::line, "#000000", ""},   {ItemKind::oval, "", "#000000"},
        {ItemKind::rectangle, "", "#000000"}, {ItemKind::polygon, "#000000", ""},
        {ItemKind::text, "#000000", ""},
    };
    for (const auto& c : cases) {
        Canvas cv;
        add_plain(cv, c.kind);
        ASSERT_EQ(cv.items.size(), 1u);
        const Item& item = cv.items[0];
        EXPECT_EQ(item.fill(), Colour(c.fill)) << static_cast<int>(c.kind);
        EXPECT_EQ(item.outline(), Colour(c.outline)) << static_cast<int>(c.kind);
        EXPECT_EQ(item.style.width, 1.0);
        EXPECT_FALSE(item.style.dash);
        EXPECT_FALSE(item.style.smooth);
        EXPECT_EQ(item.style.anchor, Anchor::center);
        EXPECT_EQ(cv.tag_of(item), "f");
    }
}

TEST(Canvas, EmptyColourIsSetAndMeansNone) {
    Canvas cv;
    // Unset and empty differ: an oval given no outline gets black, while one given an empty string
    // gets none, so the style has to remember that a value was set.
    cv.oval(0, 0, 4, 4, {.outline = ""});
    EXPECT_TRUE(cv.items[0].style.outline.has_value());
    EXPECT_TRUE(cv.items[0].outline().empty());
    EXPECT_TRUE(cv.items[0].fill().empty());
}

TEST(Canvas, KeepsGeometryTextTagsAndOrder) {
    Canvas cv;
    cv.line({1, 2, 3, 4, 5, 6}, {.fill = C_ROPE, .width = 2, .dash = true, .smooth = true});
    cv.text(7, 8, "ENERGY", {.fill = C_GOLD, .anchor = Anchor::e, .font_size = 6});
    // An array instead of a braced list, and further down a tag of its own in place of the default
    // f.
    const double pts[] = {0, 0, 1, 1, 2, 0};
    cv.polygon(pts, {.fill = "#AAA"}, "other");
    ASSERT_EQ(cv.items.size(), 3u);
    // begin and end come from two separate calls, so coords_of must hand out a view of the
    // canvas's own storage; two copies would not form one range.
    EXPECT_EQ(std::vector<double>(cv.coords_of(cv.items[0]).begin(), cv.coords_of(cv.items[0]).end()),
              (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(cv.items[0].fill(), C_ROPE);
    EXPECT_TRUE(cv.items[0].style.dash);
    EXPECT_TRUE(cv.items[0].style.smooth);
    EXPECT_EQ(cv.text_of(cv.items[1]), "ENERGY");
    EXPECT_EQ(cv.items[1].style.anchor, Anchor::e);
    EXPECT_EQ(cv.items[1].style.font_size, 6);
    EXPECT_EQ(cv.tag_of(cv.items[2]), "other");
    EXPECT_EQ(cv.items[2].fill(), Colour("#AAA"));
}

TEST(Canvas, ClearKeepsCapacitySoASteadyFrameDoesNotAllocate) {
    Canvas cv;
    for (int i = 0; i < 100; ++i) cv.text(i, i, "word");
    // The first round has grown the vectors as far as this frame needs; equal capacities after the
    // same 100 texts show that they did not grow again.
    auto items_cap = cv.items.capacity();
    auto coords_cap = cv.coords.capacity();
    cv.clear();
    EXPECT_TRUE(cv.items.empty());
    for (int i = 0; i < 100; ++i) cv.text(i, i, "word");
    EXPECT_EQ(cv.items.capacity(), items_cap);
    EXPECT_EQ(cv.coords.capacity(), coords_cap);
}

TEST(Palette, StageConstants) {
    EXPECT_EQ(STRIP_HEIGHT, 150);
    EXPECT_EQ(FRAME_MS, 33);
    EXPECT_EQ(GROUND_Y, 135);
    EXPECT_EQ(TASKBAR_HEIGHT, IS_WINDOWS ? 48 : 80);
    EXPECT_EQ(C_BUNTING[4], Colour("#E9C46A"));
}

}  // namespace
