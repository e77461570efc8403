// The display list at a device scale, as every presenter draws it.

#include <gtest/gtest.h>

#include "render/scaled_canvas.h"
#include "stage/layout.h"

namespace {

TEST(ScaledCanvas, CoordinatesAndWidthsGrowTextAndLooksStay) {
    Canvas in;
    in.line({1, 2, 3.5, 4}, {.fill = "#123456", .width = 2, .dash = true});
    in.rectangle(10, 20, 30, 40, {.fill = "#abcdef", .outline = "", .width = 0});
    in.text(50, 60, "~ title ~", {.fill = "#FFD700", .font_size = 9}, "t");
    Canvas out;
    out.line({9, 9, 9, 9, 9, 9});  // whatever it held goes
    scale_canvas(in, 1.5, out);

    ASSERT_EQ(out.items.size(), 3u);
    EXPECT_EQ(std::vector<double>(out.coords_of(out.items[0]).begin(), out.coords_of(out.items[0]).end()),
              (std::vector<double>{1.5, 3, 5.25, 6}));
    EXPECT_EQ(out.items[0].style.width, 3.0);
    EXPECT_TRUE(out.items[0].style.dash);
    EXPECT_EQ(out.items[0].fill(), Colour("#123456"));
    EXPECT_EQ(out.items[1].style.width, 0.0);  // no outline stays none
    EXPECT_EQ(out.coords_of(out.items[1])[3], 60.0);
    EXPECT_EQ(out.text_of(out.items[2]), "~ title ~");
    EXPECT_EQ(out.tag_of(out.items[2]), "t");
    EXPECT_EQ(out.items[2].style.font_size, 9);  // points: the presenter's px per point scales text
    EXPECT_EQ(out.coords_of(out.items[2])[0], 75.0);

    scale_canvas(in, 1.0, out);  // at 1 the copy is the list itself
    EXPECT_EQ(out.coords, in.coords);
    EXPECT_EQ(out.items[0].style.width, 2.0);
}

TEST(ScaledCanvas, DevicePxAndDashesRoundToWholePixelsOfAtLeastOne) {
    struct Case {
        double scale;
        int strip;      // 150 logical px
        int dash_on;    // 4 logical px
        int dash_off;   // 3 logical px
    };
    const Case cases[] = {{1.0, 150, 4, 3}, {1.25, 188, 5, 4}, {1.5, 225, 6, 5}, {2.0, 300, 8, 6}, {0.25, 38, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(device_px(150, c.scale), c.strip) << c.scale;
        EXPECT_EQ(dash_at(c.scale).on, c.dash_on) << c.scale;
        EXPECT_EQ(dash_at(c.scale).off, c.dash_off) << c.scale;
    }
}

}  // namespace
