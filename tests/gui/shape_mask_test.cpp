// The stage's mask against Tk's own drawing, pixel for pixel: each display list is presented on a
// real canvas (magenta background) and rasterised into the mask; every pixel Tk painted must be
// set in the mask and every pixel still magenta clear. One private Xvfb and Tk application.

#ifdef HOP_HAVE_XSHAPE

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stage/canvas.h"
#include "stage/palette.h"
#include "tk/x11/shape_mask.h"
#include "tk/tk_canvas.h"
#include "support/item_cases.h"
#include "support/tk_app.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

namespace {

constexpr int W = 400;  // px, canvas width
constexpr int H = 150;  // px, canvas height
constexpr std::uint32_t KEY = 0xFF00FF;

testsupport::Xvfb& screen() {
    static testsupport::Xvfb xvfb(640, 480);
    return xvfb;
}

class ShapeMaskTest : public ::testing::Test {
protected:
    static inline Tcl_Interp* interp = nullptr;
    static inline TkCanvas* presenter = nullptr;
    static inline std::string start_error;

    static void SetUpTestSuite() {
        interp = testsupport::start_tk_canvas(screen(), start_error);
        if (interp) presenter = new TkCanvas(interp, ".c");
    }

    static void TearDownTestSuite() {
        if (!interp) return;
        presenter->release();
        Tcl_EvalEx(interp, "destroy .", -1, TCL_EVAL_GLOBAL);
        delete presenter;
        Tcl_DeleteInterp(interp);
        interp = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(interp && start_error.empty()) << "Tk did not start: " << start_error; }

    static Display* display() { return Tk_Display(Tk_MainWindow(interp)); }

    // Tk's pixels of the canvas after presenting `cv`: true where not the background.
    static std::vector<bool> painted(const Canvas& cv) {
        presenter->present(cv);
        Tcl_EvalEx(interp, "update", -1, TCL_EVAL_GLOBAL);
        const auto window = Tk_WindowId(Tk_NameToWindow(interp, ".c", Tk_MainWindow(interp)));
        return other_than(testsupport::read_drawable(display(), window, 0, 0, W, H), KEY);
    }

    // The mask's bits (its pixmap is 1 bit deep): true where set.
    static std::vector<bool> mask_bits(const ShapeMask& mask) {
        return other_than(testsupport::read_drawable(display(), mask.pixmap(), 0, 0, W, H), 0);
    }

    // True where the pixel is not `off`; all false when the server refused the read.
    static std::vector<bool> other_than(const testsupport::Pixels& p, std::uint32_t off) {
        std::vector<bool> out(W * H);
        if (p.px.empty()) return out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out[y * W + x] = p.at(x, y) != off;
        return out;
    }

    // The pixels where mask and Tk disagree, with the first few named.
    static std::string differences(const std::vector<bool>& tk, const std::vector<bool>& mask) {
        int count = 0;
        std::ostringstream first;
        for (int i = 0; i < W * H; ++i) {
            if (tk[i] == mask[i]) continue;
            if (++count <= 6)
                first << " (" << i % W << "," << i / W << (tk[i] ? " only Tk" : " only mask") << ")";
        }
        return count == 0 ? "" : std::to_string(count) + " pixels differ:" + first.str();
    }

    static std::string font_family() { return presenter->font_family(); }
};

TEST_F(ShapeMaskTest, MatchesTkPixelForPixelForEachKind) {
    for (const testsupport::ItemCase& c : testsupport::ITEM_CASES) {
        ShapeMask mask(interp, ".c", W, H, font_family());
        Canvas cv;
        c.paint(cv);
        const auto tk = painted(cv);
        const PixelBox box = mask.update(cv);
        EXPECT_GT(std::count(tk.begin(), tk.end(), true), 300) << c.name;
        EXPECT_FALSE(box.empty()) << c.name;
        EXPECT_EQ(differences(tk, mask_bits(mask)), "") << c.name;
    }
}

// At a device scale the presenter and the mask both draw the logical list larger (dashes too),
// and still agree pixel for pixel.
TEST_F(ShapeMaskTest, AtADeviceScaleStillMatchesTkPixelForPixel) {
    for (double scale : {1.5, 2.0}) {
        presenter->set_scale(scale);
        for (const testsupport::ItemCase& c : testsupport::ITEM_CASES) {
            ShapeMask mask(interp, ".c", W, H, font_family());
            mask.set_scale(scale);
            Canvas cv;
            c.paint(cv);
            const auto tk = painted(cv);
            mask.update(cv);
            EXPECT_EQ(differences(tk, mask_bits(mask)), "") << c.name << " at " << scale;
        }
    }
    presenter->set_scale(1.0);
}

// Frames of random items, each changing a part of the last: after every update the mask matches
// Tk's canvas, though only the changed box was redrawn; an unchanged frame redraws nothing.
// Widths stay at 1 px or more, as in every painter: Tk's redraw area of an oval or rectangle
// with a thinner outline leaves out its right edge, so a kept one that moves leaves a trace.
TEST_F(ShapeMaskTest, FollowsChangingFramesRedrawingOnlyWhatChanged) {
    std::mt19937 rng(17);
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const Colour colours[] = {C_GOLD, C_FLEA, C_ROPE, C_EYE_W, C_TENT_RED};
    struct Shape {
        int kind;
        double x, y, size, width;
        bool dash, smooth;
        int font;
    };
    std::vector<Shape> shapes(60);
    auto random_shape = [&] {
        return Shape{static_cast<int>(u(0, 5)), u(-10, W + 10), u(-10, H + 10), u(2, 40), u(1, 4), u(0, 1) < 0.3,
                     u(0, 1) < 0.3, static_cast<int>(u(6, 16))};
    };
    for (auto& s : shapes) s = random_shape();

    ShapeMask mask(interp, ".c", W, H, font_family());
    Canvas cv;
    for (int frame = 0; frame < 12; ++frame) {
        cv.clear();
        int k = 0;
        for (const Shape& s : shapes) {
            const Colour fill = colours[k++ % 5];
            switch (s.kind) {
                case 0: cv.line({s.x, s.y, s.x + s.size, s.y + s.size / 3, s.x + s.size / 2, s.y - s.size},
                                {.fill = fill, .width = s.width, .dash = s.dash, .smooth = s.smooth}); break;
                case 1: cv.oval(s.x, s.y, s.x + s.size, s.y + s.size * 0.7, {.fill = fill, .width = s.width}); break;
                case 2: cv.rectangle(s.x, s.y, s.x + s.size, s.y + s.size / 2, {.outline = fill, .width = s.width}); break;
                case 3: cv.polygon({s.x, s.y, s.x + s.size, s.y + 3, s.x + 5, s.y + s.size}, {.fill = fill}); break;
                default: cv.text(s.x, s.y, "Hop!", {.fill = fill, .font_size = s.font}); break;
            }
        }
        const auto tk = painted(cv);
        const PixelBox box = mask.update(cv);
        EXPECT_EQ(differences(tk, mask_bits(mask)), "") << "frame " << frame;
        if (frame > 0) {
            EXPECT_LT((box.x2 - box.x1) * (box.y2 - box.y1), W * H) << "frame " << frame;
        }
        // The next frame moves two shapes and lets the rest be.
        shapes[static_cast<std::size_t>(frame * 5 % 60)].x += u(-20, 20);
        shapes[static_cast<std::size_t>(frame * 5 % 60)].y = u(0, 40);
        shapes[static_cast<std::size_t>(frame * 7 % 60)].y = u(100, 140);
        EXPECT_TRUE(mask.update(cv).empty()) << "the same frame again, frame " << frame;
    }
}

// Two items far apart move: the mask is redrawn in their two boxes, not in the box around both,
// and still matches Tk's canvas.
TEST_F(ShapeMaskTest, ChangesFarApartKeepTheirOwnBoxes) {
    ShapeMask mask(interp, ".c", W, H, font_family());
    auto paint = [](Canvas& cv, double dx) {
        cv.clear();
        cv.oval(10 + dx, 40, 40 + dx, 70, {.fill = C_FLEA});
        cv.rectangle(180, 60, 220, 100, {.fill = C_GOLD});
        cv.line({330 - dx, 20, 380 - dx, 60}, {.fill = C_ROPE, .width = 2});
    };
    Canvas cv;
    paint(cv, 0);
    mask.update(cv);
    paint(cv, 4);
    const PixelBox box = mask.update(cv);
    EXPECT_EQ(differences(painted(cv), mask_bits(mask)), "");
    ASSERT_EQ(mask.changed().boxes.size(), 2u);
    for (const PixelBox& b : mask.changed().boxes) EXPECT_TRUE(b.x2 < 180 || b.x1 > 220) << b.x1 << ".." << b.x2;
    EXPECT_TRUE(box.x1 < 20 && box.x2 > 370) << "the box around both";
}

// Where only colours change the mask stays as it is, and the box Tk repaints names the item.
TEST_F(ShapeMaskTest, AChangeOfColourAloneRepaintsButLeavesTheMask) {
    ShapeMask mask(interp, ".c", W, H, font_family());
    auto paint = [](Canvas& cv, Colour glow) {
        cv.clear();
        cv.oval(10, 10, 50, 50, {.fill = glow});
        cv.line({100, 10, 200, 40}, {.fill = C_ROPE, .width = 2});
    };
    Canvas cv;
    paint(cv, C_GOLD);
    EXPECT_FALSE(mask.update(cv).empty());
    paint(cv, C_GLOW);
    EXPECT_TRUE(mask.update(cv).empty());
    const PixelBox r = mask.changed().bounds;
    EXPECT_TRUE(r.x1 <= 10 && r.y1 <= 10 && r.x2 >= 50 && r.y2 >= 50 && r.x2 < 100)
        << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
    EXPECT_EQ(differences(painted(cv), mask_bits(mask)), "");
}

}  // namespace

#endif
