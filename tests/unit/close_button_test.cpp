// The close button: where the policy's place puts it within the stage, what a click hits, and
// the items the Wayland stage paints for it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/close_button.h"

namespace {

TEST(CloseButton, SitsAtThePlacesCornerInStagePxAndHitsOnlyItsSquare) {
    struct Case {
        const char* what;
        int screen_w, screen_h;
        Desktop desktop;
        int x, y;  // expected, stage px
    };
    const Case cases[] = {
        {"a panel of 30 px at the bottom", 1600, 900, {{0, 0, 1600, 900}, {0, 0, 1600, 870}}, 1572, 4},
        {"the primary monitor on the right", 1600, 900, {{800, 0, 800, 700}, {0, 0, 1600, 870}}, 772, 4},
        {"a monitor below another", 1024, 1368, {{0, 600, 1024, 768}, {0, 600, 1024, 740}}, 996, 4},
        {"a screen smaller than the button", 20, 20, {}, 0, 0},
    };
    for (const Case& c : cases) {
        // The place is in screen px and is turned into stage px: with the monitor starting at x
        // 800 the button lies at 1572 on the screen, which is 1572 - 800 = 772 on the stage.
        const CloseButton b = CloseButton::in_stage(place_stage(c.screen_w, c.screen_h, c.desktop));
        EXPECT_EQ(b.x, c.x) << c.what;
        EXPECT_EQ(b.y, c.y) << c.what;
        const int last = CloseButton::SIZE - 1;
        // The added half tests pixel centres: with a size of 22 the last centre inside lies 21.5
        // px from the corner, and 22.5 is the first one outside.
        for (auto [dx, dy] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
            EXPECT_TRUE(b.hit(b.x + dx + 0.5, b.y + dy + 0.5)) << c.what << " corner " << dx << "," << dy;
        for (auto [dx, dy] : {std::pair{-1, 0}, {last + 1, 0}, {0, -1}, {0, last + 1}})
            EXPECT_FALSE(b.hit(b.x + dx + 0.5, b.y + dy + 0.5)) << c.what << " beside " << dx << "," << dy;
    }
}

TEST(CloseButton, PaintsItsSquareThenItsLetterOverThePicture) {
    struct Case {
        bool hover;
        const char* background;
    };
    for (const Case& c : {Case{false, "#8B0000"}, Case{true, "#CC3333"}}) {
        Canvas cv;
        // Something already painted takes item 0, so the button's two items must follow at 1 and 2
        // to lie over it.
        cv.rectangle(0, 0, 200, 150, {.fill = "#123456"});
        const CloseButton b{.x = 172, .y = 4, .hover = c.hover};
        b.paint(cv);
        ASSERT_EQ(cv.items.size(), 3u) << c.hover;
        const Item& square = cv.items[1];
        const Item& letter = cv.items[2];
        EXPECT_EQ(square.kind, ItemKind::rectangle);
        const auto box = cv.coords_of(square);
        EXPECT_EQ(std::vector<double>(box.begin(), box.end()), (std::vector<double>{172, 4, 194, 26}));
        EXPECT_EQ(square.fill(), Colour(c.background)) << c.hover;
        // The button has to set this empty itself, since a rectangle given no outline gets a black
        // one.
        EXPECT_TRUE(square.outline().empty());
        EXPECT_EQ(letter.kind, ItemKind::text);
        const auto at = cv.coords_of(letter);
        // The middle of the square: 172 + 11 and 4 + 11. The centred anchor below makes this point
        // the letter's middle.
        EXPECT_EQ(std::vector<double>(at.begin(), at.end()), (std::vector<double>{183, 15}));
        EXPECT_EQ(cv.text_of(letter), "X");
        EXPECT_EQ(letter.fill(), Colour("#FFD700"));
        EXPECT_EQ(letter.style.font_size, 10);
        EXPECT_EQ(letter.style.anchor, Anchor::center);
    }
}

TEST(CloseButton, TakesTheHoverLookOnlyWhenThePointerCrossesItsEdge) {
    struct Step {
        const char* what;
        bool on_stage;
        double px, py;
        bool changed, hover;
    };
    // The order matters: all steps share one button, and a change is judged against the hover the
    // step before left. The point 180, 10 lies on the button, yet off the stage it does not count.
    // The left and top edges belong to the button, so 172, 4 is on it, while the right edge at 172
    // + 22 = 194 is already outside.
    const Step steps[] = {
        {"over the stage beside it", true, 100, 10, false, false},
        {"onto it", true, 180, 10, true, true},
        {"within it", true, 190, 20, false, true},
        {"off the stage straight from it", false, 0, 0, true, false},
        {"off the stage again", false, 180, 10, false, false},
        {"back onto it", true, 172, 4, true, true},
        {"just past its right edge", true, 194, 4, true, false},
    };
    // Starts without hover, which is why the first step, beside the button, reports no change.
    CloseButton b{.x = 172, .y = 4};
    for (const Step& s : steps) {
        EXPECT_EQ(b.follow(s.on_stage, s.px, s.py), s.changed) << s.what;
        EXPECT_EQ(b.hover, s.hover) << s.what;
    }
}

}  // namespace
