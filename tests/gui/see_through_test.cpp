// The see-through picture composed from scripted display lists, read back from its window: a
// change of colour alone, with nothing moving, reaches the picture every time. Its own Xvfb and Tk
// application; the server redirects every window as a compositor does (each keeps its pixels
// wherever it lies, so the stage parked above the screen still has them), and the window services say a
// compositor runs.

#if defined(HOP_HAVE_XSHAPE) && defined(HOP_HAVE_XCOMPOSITE)

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/window_services.h"
#include "stage/canvas.h"
#include "stage/palette.h"
#include "support/tk_app.h"
#include "support/xscreen.h"
#include "support/xvfb.h"
#include "tk/tk_canvas.h"
#include "tk/x11/see_through.h"

namespace {

constexpr int W = 400;  // px, canvas width (tk_app.h)
constexpr int H = 150;  // px, canvas height

testsupport::Xvfb& screen() {
    static testsupport::Xvfb xvfb(640, 480);
    return xvfb;
}

class SeeThroughTest : public ::testing::Test {
protected:
    static inline Display* redirecting = nullptr;  // holds the redirection while it is open
    static inline Tcl_Interp* interp = nullptr;
    static inline std::string start_error;

    static void SetUpTestSuite() {
        if (!screen().ok()) return;
        redirecting = XOpenDisplay(screen().display().c_str());
        if (!redirecting) return;
        XCompositeRedirectSubwindows(redirecting, DefaultRootWindow(redirecting), CompositeRedirectAutomatic);
        XSync(redirecting, False);
        interp = testsupport::start_tk_canvas(screen(), start_error);
    }

    static void TearDownTestSuite() {
        if (interp) {
            Tcl_EvalEx(interp, "destroy .", -1, TCL_EVAL_GLOBAL);
            Tcl_DeleteInterp(interp);
            interp = nullptr;
        }
        if (redirecting) XCloseDisplay(redirecting);
        redirecting = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(redirecting && interp && start_error.empty()) << "Tk did not start: " << start_error;
        windows.compositing = [] { return true; };
        tk = std::make_unique<TkCanvas>(interp, ".c");
        stage = SeeThrough::make(interp, windows, ".c", W, H, tk->font_family(), *tk);
        ASSERT_TRUE(stage);
        Tcl_EvalEx(interp, "update", -1, TCL_EVAL_GLOBAL);
        stage->start(Tk_WindowId(Tk_MainWindow(interp)));
        ASSERT_TRUE(stage->see_through());
    }

    void TearDown() override {
        if (stage) stage->release();
        stage.reset();
        tk.reset();
        Tcl_EvalEx(interp, "update", -1, TCL_EVAL_GLOBAL);
    }

    // Presents `cv` and lets Tk redraw and the picture be composed.
    void show(const Canvas& cv) {
        stage->present(cv);
        Tcl_EvalEx(interp, "update", -1, TCL_EVAL_GLOBAL);
        XSync(Tk_Display(Tk_MainWindow(interp)), False);
    }

    // The picture window's pixel at (x, y) of the stage, as 0xAARRGGBB.
    static std::uint32_t picture_at(int x, int y) {
        testsupport::XScreen reader(screen().display());
        const auto picture = reader.find("Hoplarkette_Picture");
        if (!picture) return 0;
        const testsupport::Pixels p = testsupport::read_drawable(redirecting, picture->id, x, y, 1, 1);
        return p.px.empty() ? 0 : p.at(0, 0);
    }

    static std::uint32_t opaque(const Colour& c) { return 0xFF000000u | c.rgb(); }

    static std::string hex(std::uint32_t v) {
        char out[12];
        std::snprintf(out, sizeof out, "#%08X", v);
        return out;
    }

    WindowServices windows;
    std::unique_ptr<TkCanvas> tk;
    std::unique_ptr<SeeThrough> stage;
};

// A filled oval whose fill alone changes, then a rectangle whose outline alone changes, beside a
// line that stays: each time the boxes the picture has yet to receive name the changed item (not
// only where the mask changed, which is nowhere), and the picture shows its new colour.
TEST_F(SeeThroughTest, AColourChangeAloneIsComposedWhereTheItemIs) {
    auto paint = [](Canvas& cv, Colour fill, Colour outline) {
        cv.clear();
        cv.oval(40, 40, 100, 100, {.fill = fill, .outline = ""});
        cv.rectangle(200, 40, 300, 100, {.fill = C_GROUND, .outline = outline, .width = 4});
        cv.line({10, 130, 390, 130}, {.fill = C_ROPE, .width = 2});
    };
    const PixelBox oval{60, 60, 80, 80}, outline{199, 60, 201, 80};  // inside each
    Canvas cv;
    paint(cv, C_FLEA, C_GOLD);
    show(cv);
    ASSERT_EQ(hex(picture_at(70, 70)), hex(opaque(C_FLEA)));
    ASSERT_EQ(hex(picture_at(200, 70)), hex(opaque(C_GOLD)));
    EXPECT_EQ(picture_at(150, 70) >> 24, 0u) << "the key colour between the items is see-through";

    struct Step {
        const char* what;
        Colour fill, outline;
        PixelBox changed, kept;
    };
    const Step steps[] = {
        {"the oval's fill alone", C_BLUSH, C_GOLD, oval, outline},
        {"the rectangle's outline alone", C_BLUSH, C_GLOW, outline, oval},
    };
    for (const Step& s : steps) {
        paint(cv, s.fill, s.outline);
        stage->present(cv);
        EXPECT_TRUE(stage->to_compose().meets(s.changed)) << s.what;
        EXPECT_FALSE(stage->to_compose().meets(s.kept)) << s.what;
        show(cv);
        EXPECT_EQ(hex(picture_at(70, 70)), hex(opaque(s.fill))) << s.what;
        EXPECT_EQ(hex(picture_at(200, 70)), hex(opaque(s.outline))) << s.what;
        EXPECT_EQ(hex(picture_at(200, 130)), hex(opaque(C_ROPE))) << s.what;
    }
}

// A compositor that starts after the stage was parked above the screen: the stage kept no pixels
// there, and the server exposes them all once it redirects the stage. Tk redraws them with no
// change of the display list, and the picture receives them.
TEST_F(SeeThroughTest, WhatTkRedrawsOnExposureReachesThePicture) {
    Canvas cv;
    cv.rectangle(200, 40, 300, 100, {.fill = C_GROUND, .outline = ""});
    Window root = DefaultRootWindow(redirecting);
    XCompositeUnredirectSubwindows(redirecting, root, CompositeRedirectAutomatic);
    XSync(redirecting, False);
    show(cv);
    XCompositeRedirectSubwindows(redirecting, root, CompositeRedirectAutomatic);
    XSync(redirecting, False);
    EXPECT_TRUE(testsupport::wait_until(
        [&] {
            show(cv);  // the same list: nothing in it changed
            return picture_at(250, 70) == opaque(C_GROUND);
        },
        std::chrono::seconds(5)))
        << "the picture shows " << hex(picture_at(250, 70)) << " where Tk drew " << hex(opaque(C_GROUND));
}

}  // namespace

#endif
