/*
 * Checks that BoxList gathers pixel boxes into a few that cover everything added, merges those
 * lying near each other and falls back to a single union beyond its limit. Fixed cases pin down
 * the merging distance, and random boxes test the general rules after many additions. Two helpers,
 * covers and apart, state those rules directly from the coordinates, independently of the list's
 * own merging.
 */
#include <gtest/gtest.h>

#include <random>

#include "render/box_list.h"

namespace {

// Tests pixel by pixel, with x2 and y2 exclusive. Different boxes of the list may cover different
// parts of `b`, and a `b` without pixels counts as covered.
bool covers(const BoxList& list, const PixelBox& b) {
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            bool in = false;
            for (const PixelBox& c : list.boxes) in = in || (x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2);
            if (!in) return false;
        }
    return true;
}

bool apart(const PixelBox& a, const PixelBox& b) {
    // One axis with a gap above NEAR is enough. A gap of exactly NEAR is still near, matching the
    // fixed cases below.
    return a.x1 > b.x2 + BoxList::NEAR || b.x1 > a.x2 + BoxList::NEAR || a.y1 > b.y2 + BoxList::NEAR ||
           b.y1 > a.y2 + BoxList::NEAR;
}

TEST(BoxList, MergesNearBoxesAndKeepsDistantOnesApart) {
    struct Case {
        const char* name;
        std::vector<PixelBox> added;
        std::size_t boxes;
    };
    // In the joining case the first two boxes are 90 px apart, but the third spans both and starts
    // 5 px below them (15 - 10), so adding it must pull all three into one.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"empty boxes are left out", {{5, 5, 5, 9}, {3, 3, 2, 8}}, 0},
        {"far apart", {{0, 0, 10, 10}, {100, 0, 110, 10}, {300, 50, 310, 60}}, 3},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 15, 15}}, 1},
        {"a gap of NEAR px", {{0, 0, 10, 10}, {10 + BoxList::NEAR, 0, 20 + BoxList::NEAR, 10}}, 1},
        {"a gap of NEAR + 1 px", {{0, 0, 10, 10}, {11 + BoxList::NEAR, 0, 21 + BoxList::NEAR, 10}}, 2},
        {"a wide box joins two apart", {{0, 0, 10, 10}, {100, 0, 110, 10}, {5, 15, 105, 30}}, 1},
        {"the same box twice", {{40, 40, 60, 60}, {40, 40, 60, 60}}, 1},
    };
    for (const Case& c : cases) {
        BoxList list;
        // Grown box by box beside the list, as the reference for list.bounds.
        PixelBox bounds;
        for (const PixelBox& b : c.added) {
            list.add(b);
            bounds.add(b);
        }
        EXPECT_EQ(list.boxes.size(), c.boxes) << c.name;
        EXPECT_EQ(list.empty(), c.boxes == 0) << c.name;
        EXPECT_TRUE(list.bounds.x1 == bounds.x1 && list.bounds.y1 == bounds.y1 && list.bounds.x2 == bounds.x2 &&
                    list.bounds.y2 == bounds.y2)
            << c.name;
        for (const PixelBox& b : c.added) EXPECT_TRUE(covers(list, b)) << c.name;
    }
}

// Random boxes in a strip: every one stays covered, no two kept boxes are near, and beyond MAX the
// list is the one box around them all.
TEST(BoxList, CoversEveryBoxWithFewBoxesApart) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(5);
    auto u = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int round = 0; round < 40; ++round) {
        BoxList list;
        std::vector<PixelBox> added;
        const int n = u(1, 30);
        for (int i = 0; i < n; ++i) {
            // The ranges run past the 1920 x 150 area used for clipping: x from -20 to at most
            // 1960, y from -20 to at most 180.
            const int x = u(-20, 1900), y = u(-20, 140);
            added.push_back({x, y, x + u(1, 60), y + u(1, 40)});
            list.add(added.back());
            // Tested after each addition, since the limit must hold at every step and not just at
            // the end.
            ASSERT_LE(list.boxes.size(), BoxList::MAX);
        }
        for (const PixelBox& b : added) EXPECT_TRUE(covers(list, b)) << "round " << round;
        for (std::size_t i = 0; i < list.boxes.size(); ++i)
            for (std::size_t j = i + 1; j < list.boxes.size(); ++j)
                EXPECT_TRUE(apart(list.boxes[i], list.boxes[j])) << "round " << round;

        const BoxList clipped = list.clipped(1920, 150);
        for (const PixelBox& b : clipped.boxes)
            EXPECT_TRUE(b.x1 >= 0 && b.y1 >= 0 && b.x2 <= 1920 && b.y2 <= 150 && !b.empty());
        // Clipping the list must lose no pixel of an added box that lies inside the area.
        for (const PixelBox& b : added) EXPECT_TRUE(covers(clipped, b.clipped(1920, 150))) << "round " << round;
    }
}

TEST(BoxList, BecomesTheUnionBeyondItsLimit) {
    BoxList list;
    // The `<=` adds MAX + 1 boxes, one more than the limit. They are 10 px wide and start every 50
    // px, so the last begins at MAX * 50 and the union ends 10 px further.
    for (std::size_t i = 0; i <= BoxList::MAX; ++i) {
        const int x = static_cast<int>(i) * 50;
        list.add({x, 0, x + 10, 10});
    }
    ASSERT_EQ(list.boxes.size(), 1u);
    EXPECT_EQ(list.boxes[0].x1, 0);
    EXPECT_EQ(list.boxes[0].x2, static_cast<int>(BoxList::MAX) * 50 + 10);
    list.clear();
    EXPECT_TRUE(list.empty());
    // clear() has to reset the bounds along with the boxes, or old extents would carry over into
    // the next use.
    EXPECT_TRUE(list.bounds.empty());
}

}  // namespace
