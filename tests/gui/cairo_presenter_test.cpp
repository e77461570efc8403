// The Wayland stage's cairo presenter against Tk's own canvas: each display list is drawn by Tk on
// a private Xvfb screen and by the presenter into an image, and the pixels are compared over one
// background colour. Lines and shapes are aliased in both; text is anti-aliased in both, from the
// same face at the same pixel size, so it differs only where the two rasterisers round coverage
// otherwise. A pixel differs when a channel differs by more than NEAR.

#if defined(HOP_HAVE_WAYLAND) && defined(HOP_HAVE_X11)

#include <cairo.h>
#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/show.h"
#include "stage/canvas.h"
#include "stage/random.h"
#include "render/scaled_canvas.h"
#include "stage/layout.h"
#include "tk/tk_canvas.h"
#include "support/item_cases.h"
#include "support/tk_app.h"
#include "support/xscreen.h"
#include "support/xvfb.h"
#include "unit/fake_platform.h"
#include "wayland/cairo_presenter.h"

namespace {

constexpr int W = 400;  // px, canvas width of the item cases
constexpr int SHOW_W = 900;  // px, canvas width of the show's frames
constexpr int H = 150;
constexpr unsigned BACKGROUND = 0x203040;
constexpr int NEAR = 24;  // per channel, out of 255: a pixel that differs by more counts

// What may differ, at most: the pixels over NEAR, as a share of the pixels Tk painted. Measured on
// Xvfb: rectangles and lines agree exactly; ovals, smooth lines and polygons differ by a pixel
// here and there on curved or slanted edges (1-4 %); dashes drift by a pixel along a slanted
// segment (9 %); text on glyph edges where Xft and cairo round coverage otherwise (7 %); frames of
// the show 2-4 %. A differing pixel may differ in every channel (one side painted, the other not).
constexpr double MAX_SHARE_ITEMS = 0.12;  // of each case of the item table
constexpr double MAX_SHARE_SHOW = 0.06;   // of a frame of the show

testsupport::Xvfb& screen() {
    static testsupport::Xvfb xvfb(1024, 600);
    return xvfb;
}

using Pixels = std::vector<unsigned>;  // 0xRRGGBB, row by row

struct Comparison {
    int painted = 0;   // pixels not the background in Tk's picture
    int differ = 0;    // pixels with a channel more than `near` apart
    int max_channel = 0;
    std::string first;  // the first few, named
};

Comparison compare(const Pixels& tk, const Pixels& cairo, int w, int near = NEAR) {
    Comparison out;
    std::ostringstream first;
    for (std::size_t i = 0; i < tk.size(); ++i) {
        if (tk[i] != BACKGROUND) ++out.painted;
        int worst = 0;
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((tk[i] >> shift) & 0xFF), b = static_cast<int>((cairo[i] >> shift) & 0xFF);
            worst = std::max(worst, std::abs(a - b));
        }
        out.max_channel = std::max(out.max_channel, worst);
        if (worst > near && ++out.differ <= 6)
            first << " (" << i % static_cast<std::size_t>(w) << "," << i / static_cast<std::size_t>(w) << ")";
    }
    out.first = first.str();
    return out;
}

class CairoPresenterTest : public ::testing::Test {
protected:
    static inline Tcl_Interp* interp = nullptr;
    static inline TkCanvas* tk = nullptr;
    static inline std::string start_error;
    static inline double px_per_point = 0;

    static void SetUpTestSuite() {
        interp = testsupport::start_tk_canvas(screen(), start_error);
        if (!interp) return;
        const char* build = "canvas .s -width 900 -height 150 -background #203040 -highlightthickness 0 -borderwidth 0\n"
                            ".c configure -background #203040\n"
                            "pack .s\nupdate";
        Tcl_EvalEx(interp, build, -1, TCL_EVAL_GLOBAL);
        tk = new TkCanvas(interp, ".c");
        Tcl_EvalEx(interp, "tk scaling", -1, TCL_EVAL_GLOBAL);
        px_per_point = std::atof(Tcl_GetStringResult(interp));
    }

    static void TearDownTestSuite() {
        if (!interp) return;
        tk->release();
        Tcl_EvalEx(interp, "destroy .", -1, TCL_EVAL_GLOBAL);
        delete tk;
        Tcl_DeleteInterp(interp);
        interp = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(interp && start_error.empty()) << "Tk did not start: " << start_error; }

    // Tk's pixels of canvas `path` (w x h) after `presenter` presented `cv`.
    static Pixels tk_pixels(TkCanvas& presenter, const char* path, int w, const Canvas& cv, int h = H) {
        presenter.present(cv);
        Tcl_EvalEx(interp, "update", -1, TCL_EVAL_GLOBAL);
        Display* d = Tk_Display(Tk_MainWindow(interp));
        const auto window = Tk_WindowId(Tk_NameToWindow(interp, path, Tk_MainWindow(interp)));
        const testsupport::Pixels shot = testsupport::read_drawable(d, window, 0, 0, w, h);
        return Pixels(shot.px.begin(), shot.px.end());
    }

    // The image's pixels over the background (premultiplied ARGB: the background shows through
    // by 1 - alpha).
    static Pixels over_background(cairo_surface_t* image) {
        cairo_surface_flush(image);
        const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        Pixels out(static_cast<std::size_t>(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned p = reinterpret_cast<const unsigned*>(data + y * stride)[x];
                const unsigned a = p >> 24;
                unsigned rgb = 0;
                for (int shift : {0, 8, 16}) {
                    const unsigned c = ((p >> shift) & 0xFF) + ((BACKGROUND >> shift) & 0xFF) * (255 - a) / 255;
                    rgb |= std::min(c, 255u) << shift;
                }
                out[static_cast<std::size_t>(y * w + x)] = rgb;
            }
        return out;
    }

    static cairo_surface_t* image(int w, int h) { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h); }

    // Draws `cv` afresh (the whole image) with a presenter of its own, at `scale` (a list already
    // scaled: text and dashes follow).
    static Pixels fresh(const Canvas& cv, int w, int h = H, double scale = 1.0) {
        CairoPresenter presenter(w, h);
        presenter.set_scale(px_per_point * scale, dash_at(scale));
        cairo_surface_t* img = image(w, h);
        presenter.draw(img, presenter.changes(cv), cv);
        Pixels out = over_background(img);
        cairo_surface_destroy(img);
        return out;
    }
};

TEST_F(CairoPresenterTest, DrawsEachKindAsTkDoesWithinTheTolerance) {
    for (const testsupport::ItemCase& c : testsupport::ITEM_CASES) {
        Canvas cv;
        c.paint(cv);
        const Comparison r = compare(tk_pixels(*tk, ".c", W, cv), fresh(cv, W), W);
        EXPECT_GT(r.painted, 300) << c.name;
        EXPECT_LE(r.differ, static_cast<int>(r.painted * MAX_SHARE_ITEMS))
            << c.name << ": " << r.differ << " of " << r.painted << " painted pixels differ:" << r.first;
        std::printf("[ cairo vs Tk ] %-44s %5d of %5d pixels differ by more than %d, max channel difference %d\n",
                    c.name, r.differ, r.painted, NEAR, r.max_channel);
    }
}

// The real show frame after frame: each frame drawn into one image through changes() and draw()
// of the changed boxes alone looks as the frame drawn afresh, pixel for pixel, and as Tk's canvas
// within the tolerance.
TEST_F(CairoPresenterTest, TheShowFrameByFrameRedrawingOnlyChangedBoxes) {
    rnd::seed(21);
    FakeInput input;
    InputServices services = input.services();
    Show show(services, SHOW_W, 0.0);
    TkCanvas show_tk(interp, ".s");
    CairoPresenter presenter(SHOW_W, H);
    presenter.set_scale(px_per_point, dash_at(1.0));
    cairo_surface_t* img = image(SHOW_W, H);
    Canvas cv;
    long redrawn = 0;
    for (int frame = 0; frame < 90; ++frame) {
        const bool busy = frame >= 20 && frame < 60;
        input.cursor = {busy ? (frame * 37) % SHOW_W : 100, 400};
        if (busy && frame % 3 == 0) input.press('A' + frame % 26); else input.down.reset();
        if (busy && frame % 11 == 0) input.press(VK_LBUTTON);
        show._tick(frame / 30.0, cv);
        const BoxList& boxes = presenter.changes(cv);
        for (const PixelBox& b : boxes.boxes) redrawn += (b.x2 - b.x1) * (b.y2 - b.y1);
        presenter.draw(img, boxes, cv);
        if (frame % 15 != 14) continue;
        const Pixels kept = over_background(img);
        const Pixels again = fresh(cv, SHOW_W);
        const Comparison same = compare(kept, again, SHOW_W, 0);
        EXPECT_EQ(same.max_channel, 0) << "frame " << frame << ": drawn box by box, " << same.differ
                                       << " pixels differ from the frame drawn afresh:" << same.first;
        const Comparison r = compare(tk_pixels(show_tk, ".s", SHOW_W, cv), kept, SHOW_W);
        EXPECT_LE(r.differ, static_cast<int>(r.painted * MAX_SHARE_SHOW)) << "frame " << frame << ":" << r.first;
        std::printf("[ cairo vs Tk ] show frame %-33d %5d of %5d pixels differ by more than %d, max channel difference %d\n",
                    frame, r.differ, r.painted, NEAR, r.max_channel);
    }
    cairo_surface_destroy(img);
    show_tk.release();
    // Its text items hold their fonts, which Tk would hand out again at any later px per point.
    Tcl_EvalEx(interp, ".s delete all", -1, TCL_EVAL_GLOBAL);
    // The frames after the first redrew less than the whole stage each on average.
    EXPECT_LT(redrawn, 90L * SHOW_W * H);
}

// At a fractional scale the presenter draws the scaled list as Tk draws it at that scale (its list
// scaled, text at the scale's px per point, dashes at the scale's pattern), each item case within
// the tolerance: widths, rounding of half pixels, dashes and words all come out alike.
TEST_F(CairoPresenterTest, AtAFractionalScaleDrawsAsTkDoesThere) {
    constexpr double S = 1.5;
    const int w = device_px(W, S), h = device_px(H, S);
    const std::string build = "canvas .f -width " + std::to_string(w) + " -height " + std::to_string(h) +
                              " -background #203040 -highlightthickness 0 -borderwidth 0\n"
                              "pack .f\ntk scaling " + std::to_string(px_per_point * S) + "\nupdate";
    ASSERT_EQ(Tcl_EvalEx(interp, build.c_str(), -1, TCL_EVAL_GLOBAL), TCL_OK) << Tcl_GetStringResult(interp);
    // Tk keeps a font by its name as long as anyone holds it: the other canvas lets go of its
    // fonts too, so that Tk makes them anew at the new px per point.
    tk->set_scale(S);
    TkCanvas scaled(interp, ".f");
    scaled.set_scale(S);
    for (const testsupport::ItemCase& c : testsupport::ITEM_CASES) {
        Canvas cv, device;
        c.paint(cv);
        scale_canvas(cv, S, device);
        const Comparison r = compare(tk_pixels(scaled, ".f", w, cv, h), fresh(device, w, h, S), w);
        EXPECT_GT(r.painted, 300) << c.name;
        EXPECT_LE(r.differ, static_cast<int>(r.painted * MAX_SHARE_ITEMS))
            << c.name << ": " << r.differ << " of " << r.painted << " painted pixels differ:" << r.first;
        std::printf("[ cairo vs Tk at %.2f ] %-36s %5d of %5d pixels differ by more than %d, max channel difference %d\n",
                    S, c.name, r.differ, r.painted, NEAR, r.max_channel);
    }
    scaled.release();
    tk->set_scale(1.0);
    const std::string restore = "destroy .f\ntk scaling " + std::to_string(px_per_point) + "\nupdate";
    Tcl_EvalEx(interp, restore.c_str(), -1, TCL_EVAL_GLOBAL);
}

}  // namespace

#endif
