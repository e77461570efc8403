// The Tk backend on a real canvas: one private Xvfb and one Tk application for the whole suite;
// every test presents display lists on the 400x150 canvas ".c" and reads the items back.
// Pixels are read from the canvas window (support/xscreen.h).

#include <gtest/gtest.h>
#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/show.h"
#include "stage/canvas.h"
#include "stage/palette.h"
#include "tk/tk_canvas.h"
#include "support/tk_app.h"
#include "support/xscreen.h"
#include "support/xvfb.h"
#include "unit/fake_platform.h"
#include "unit/test_support.h"

namespace {

std::vector<double> numbers(const std::string& s) {
    std::vector<double> out;
    std::istringstream in(s);
    double v = 0;
    while (in >> v) out.push_back(v);
    return out;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The screen lives until the process exits: Tk keeps its display connection open for the rest of
// the process, even after its application is gone, and would die with the server.
testsupport::Xvfb& screen() {
    static testsupport::Xvfb xvfb(640, 480);
    return xvfb;
}

class TkCanvasTest : public ::testing::Test {
protected:
    static inline Tcl_Interp* interp = nullptr;
    static inline std::string start_error;

    static void SetUpTestSuite() { interp = testsupport::start_tk_canvas(screen(), start_error); }

    static void TearDownTestSuite() {
        if (interp) {
            // A presenter that still holds a font and colours when the whole application goes
            // away, and is destroyed only after the interpreter: nothing may touch freed memory.
            auto* last = new TkCanvas(interp, ".c");
            Canvas cv;
            cv.text(10, 10, "end", {.fill = C_GOLD, .font_size = 13});
            cv.oval(0, 0, 5, 5, {.fill = C_BLUSH});
            last->present(cv);
            Tcl_EvalEx(interp, "destroy .", -1, TCL_EVAL_GLOBAL);
            last->present(cv);
            Tcl_DeleteInterp(interp);
            delete last;
            interp = nullptr;
        }
    }

    void SetUp() override {
        ASSERT_TRUE(interp && start_error.empty()) << "Tk did not start: " << start_error;
        eval(".c delete all");
    }

    static std::string eval(const std::string& script) {
        const int rc = Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
        std::string result = Tcl_GetStringResult(interp);
        EXPECT_EQ(rc, TCL_OK) << script << ": " << result;
        return result;
    }

    static std::vector<std::string> frame_items() { return words(eval(".c find withtag f")); }

    static std::string cget(const std::string& id, const std::string& option) {
        return eval(".c itemcget " + id + " " + option);
    }

    // The pixel at canvas position x, y as 0xRRGGBB, read from the X server.
    static unsigned long pixel(int x, int y) {
        eval("update");
        Display* display = Tk_Display(Tk_MainWindow(interp));
        const auto window = static_cast<Window>(std::stoul(eval("winfo id .c"), nullptr, 0));
        const testsupport::Pixels p = testsupport::read_drawable(display, window, x, y, 1, 1);
        if (p.px.empty()) return 0xFFFFFFFFul;
        return p.at(0, 0);
    }

    // Waits (with a deadline) until the pixel shows `want`; answers the last value seen.
    static unsigned long pixel_when(int x, int y, unsigned long want) {
        unsigned long seen = 0;
        testsupport::wait_until([&] { return (seen = pixel(x, y)) == want; }, std::chrono::seconds(3));
        return seen;
    }
};

TEST_F(TkCanvasTest, EachKindIsCreatedWithItsGeometryAndOptions) {
    Canvas cv;
    cv.line({10, 20, 30, 40, 50, 25}, {.fill = C_GOLD, .width = 2, .dash = true, .smooth = true});
    cv.oval(60, 10, 90, 40, {.fill = C_BLUSH, .outline = C_FLEA, .width = 3});
    cv.rectangle(100, 10, 140, 50, {.fill = "#999", .outline = C_GLOW});
    cv.polygon({150, 10, 170, 40, 130, 40}, {.fill = C_TENT_RED, .outline = C_GOLD});
    cv.text(300, 75, "HOP", {.fill = C_BANNER_FG, .anchor = Anchor::e, .font_size = 12});

    TkCanvas tk(interp, ".c");
    tk.present(cv);
    EXPECT_EQ(tk.last().skipped, 0);

    const auto ids = frame_items();
    ASSERT_EQ(ids.size(), 5u);
    const char* kinds[] = {"line", "oval", "rectangle", "polygon", "text"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(eval(".c type " + ids[i]), kinds[i]);
        EXPECT_EQ(cget(ids[i], "-tags"), "f");
        EXPECT_EQ(numbers(eval(".c coords " + ids[i])), std::vector<double>(cv.coords_of(cv.items[i]).begin(),
                                                                          cv.coords_of(cv.items[i]).end()))
            << kinds[i];
    }

    EXPECT_EQ(cget(ids[0], "-fill"), "#FFD700");
    EXPECT_EQ(std::stod(cget(ids[0], "-width")), 2.0);
    EXPECT_EQ(cget(ids[0], "-dash"), "4 3");
    EXPECT_EQ(cget(ids[0], "-smooth"), "true");

    EXPECT_EQ(cget(ids[1], "-fill"), "#E88888");
    EXPECT_EQ(cget(ids[1], "-outline"), "#2D1810");
    EXPECT_EQ(std::stod(cget(ids[1], "-width")), 3.0);

    EXPECT_EQ(cget(ids[2], "-fill"), "#999");
    EXPECT_EQ(cget(ids[2], "-outline"), "#FFE47A");
    EXPECT_EQ(std::stod(cget(ids[2], "-width")), 1.0);

    EXPECT_EQ(cget(ids[3], "-fill"), "#CC2222");
    EXPECT_EQ(cget(ids[3], "-outline"), "#FFD700");

    EXPECT_EQ(cget(ids[4], "-text"), "HOP");
    EXPECT_EQ(cget(ids[4], "-fill"), "#FFD700");
    EXPECT_EQ(cget(ids[4], "-anchor"), "e");
}

// At a device scale the items take the logical list's coordinates, widths and dashes times the
// scale; a new scale remakes them.
TEST_F(TkCanvasTest, AtADeviceScaleCoordinatesWidthsAndDashesGrow) {
    Canvas cv;
    cv.line({10, 20, 30, 40}, {.fill = C_GOLD, .width = 2, .dash = true});
    cv.oval(60, 10, 90, 40, {.fill = C_BLUSH, .outline = C_FLEA, .width = 3});
    cv.text(100, 30, "HOP", {.fill = C_BANNER_FG, .font_size = 12});
    struct Case {
        double scale;
        const char* dash;
    };
    TkCanvas tk(interp, ".c");
    for (const Case& c : {Case{2.0, "8 6"}, Case{1.5, "6 5"}, Case{1.0, "4 3"}}) {
        tk.set_scale(c.scale);
        tk.present(cv);
        const auto ids = frame_items();
        ASSERT_EQ(ids.size(), 3u);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            std::vector<double> want(cv.coords_of(cv.items[i]).begin(), cv.coords_of(cv.items[i]).end());
            for (double& v : want) v *= c.scale;
            EXPECT_EQ(numbers(eval(".c coords " + ids[i])), want) << i << " at " << c.scale;
        }
        EXPECT_EQ(std::stod(cget(ids[0], "-width")), 2 * c.scale);
        EXPECT_EQ(cget(ids[0], "-dash"), c.dash);
        EXPECT_EQ(std::stod(cget(ids[1], "-width")), 3 * c.scale);
        EXPECT_NE(cget(ids[2], "-font").find(" 12 bold"), std::string::npos);  // points: Tk's scaling sizes it
    }
}

TEST_F(TkCanvasTest, UnsetOptionsTakeTheKindDefaultsAndEmptyMeansNone) {
    Canvas cv;
    cv.line({10, 10, 50, 10});
    cv.oval(10, 20, 40, 50);                       // hollow, black outline
    cv.oval(50, 20, 80, 50, {.outline = ""});      // no outline
    cv.rectangle(90, 20, 120, 50, {.fill = ""});   // explicitly hollow
    cv.polygon({130, 20, 150, 50, 110, 50});       // black fill, no outline
    cv.polygon({160, 20, 180, 50, 140, 50}, {.fill = "", .outline = C_GOLD});
    cv.text(200, 75, "mid");
    cv.line({10, 60, 50, 60}, {.fill = ""});       // an invisible line stays invisible

    TkCanvas tk(interp, ".c");
    tk.present(cv);
    const auto ids = frame_items();
    ASSERT_EQ(ids.size(), 8u);

    EXPECT_EQ(cget(ids[0], "-fill"), "#000000");
    EXPECT_EQ(std::stod(cget(ids[0], "-width")), 1.0);
    EXPECT_EQ(cget(ids[0], "-dash"), "");
    EXPECT_EQ(cget(ids[0], "-smooth"), "0");

    EXPECT_EQ(cget(ids[1], "-fill"), "");
    EXPECT_EQ(cget(ids[1], "-outline"), "#000000");
    EXPECT_EQ(cget(ids[2], "-outline"), "");
    EXPECT_EQ(cget(ids[3], "-fill"), "");
    EXPECT_EQ(cget(ids[3], "-outline"), "#000000");

    EXPECT_EQ(cget(ids[4], "-fill"), "#000000");
    EXPECT_EQ(cget(ids[4], "-outline"), "");
    EXPECT_EQ(cget(ids[5], "-fill"), "");
    EXPECT_EQ(cget(ids[5], "-outline"), "#FFD700");

    EXPECT_EQ(cget(ids[6], "-fill"), "#000000");
    EXPECT_EQ(cget(ids[6], "-anchor"), "center");

    EXPECT_EQ(cget(ids[7], "-fill"), "");
}

TEST_F(TkCanvasTest, TextUsesTheBoldMonospaceFamilyAtTheGivenSize) {
    Canvas cv;
    cv.text(100, 40, "small", {.font_size = 6});
    cv.text(100, 90, "large", {.font_size = 14});
    TkCanvas tk(interp, ".c");

    const bool has_consolas = eval("lsearch -exact -nocase [font families] Consolas") != "-1";
    EXPECT_EQ(tk.font_family(), has_consolas ? "Consolas" : eval("font actual TkFixedFont -family"));

    tk.present(cv);
    const auto ids = frame_items();
    ASSERT_EQ(ids.size(), 2u);
    const int sizes[] = {6, 14};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string font = "[.c itemcget " + ids[i] + " -font]";
        EXPECT_EQ(eval("font actual " + font + " -family"), tk.font_family());
        EXPECT_EQ(eval("font actual " + font + " -weight"), "bold");
        EXPECT_EQ(eval("lindex " + font + " 1"), std::to_string(sizes[i]));
        EXPECT_EQ(eval("font actual " + font + " -size"), std::to_string(sizes[i]));
    }
    // A larger size draws larger text.
    const auto small = numbers(eval(".c bbox " + ids[0]));
    const auto large = numbers(eval(".c bbox " + ids[1]));
    ASSERT_EQ(small.size(), 4u);
    ASSERT_EQ(large.size(), 4u);
    EXPECT_GT(large[3] - large[1], small[3] - small[1]);
}

TEST_F(TkCanvasTest, AnchorEastEndsTheTextAtXAndTheDefaultCentresIt) {
    Canvas cv;
    cv.text(200, 40, "RIGHT", {.anchor = Anchor::e, .font_size = 10});
    cv.text(200, 90, "CENTRE", {.font_size = 10});
    TkCanvas tk(interp, ".c");
    tk.present(cv);
    const auto ids = frame_items();
    ASSERT_EQ(ids.size(), 2u);
    const auto right = numbers(eval(".c bbox " + ids[0]));
    const auto centre = numbers(eval(".c bbox " + ids[1]));
    ASSERT_EQ(right.size(), 4u);
    ASSERT_EQ(centre.size(), 4u);
    EXPECT_NEAR(right[2], 200, 2);
    EXPECT_LT(right[0], 190);
    EXPECT_NEAR((centre[0] + centre[2]) / 2, 200, 2);
    EXPECT_NEAR((right[1] + right[3]) / 2, 40, 2);
}

TEST_F(TkCanvasTest, CoordinatesReadBackExactlyFrameAfterFrame) {
    // Awkward values on both sides of 1e-3 and 1e9, where the text of a coordinate is made
    // differently, given in several frames and twice in a frame; then a line with more distinct
    // values than the presenter keeps, so that kept values are let go while its command is built.
    const std::vector<double> awkward = {
        0.1, 0.1 + 0.2, 1.0 / 3, -2.0 / 3, 1919.9999999999998, 123456789.12345679, 999999999.99999988,
        1e9, 1.2e9, -1.5e9, 0.001, 0.00099999999999999980, 0.099999999999999992, 1e-17, -1e-17,
        65.5, -12.25, 0.0, -0.0, 37.0, 150.0, 3.0000000000000004, 7e-5, -0.012345678901234567};
    std::vector<double> many;
    for (int i = 0; i < 6000; ++i) many.push_back(i * 0.317 + 0.001 * (i % 7));

    auto expect_exact = [](const std::string& id, const std::vector<double>& want, const std::string& what) {
        const auto back = numbers(eval(".c coords " + id));
        ASSERT_EQ(back.size(), want.size()) << what;
        for (std::size_t k = 0; k < back.size(); ++k) {
            if (back[k] != want[k]) {
                ADD_FAILURE() << what << ", coordinate " << k << ": " << std::hexfloat << back[k] << " instead of "
                              << want[k];
                return;
            }
        }
    };

    TkCanvas tk(interp, ".c");
    for (int frame = 0; frame < 4; ++frame) {
        Canvas cv;
        cv.line(std::span<const double>(awkward));
        cv.polygon(std::span<const double>(awkward));
        // The many values come twice unchanged (seen, then kept), then moved in each frame.
        std::vector<double> moved = many;
        if (frame >= 2)
            for (double& v : moved) v += 1.0 / (frame + 7);
        cv.line(std::span<const double>(moved));
        tk.present(cv);
        EXPECT_EQ(tk.last().skipped, 0);

        const auto ids = frame_items();
        ASSERT_EQ(ids.size(), 3u);
        const std::string at = "frame " + std::to_string(frame);
        expect_exact(ids[0], awkward, at + ", line");
        expect_exact(ids[1], awkward, at + ", polygon");
        expect_exact(ids[2], moved, at + ", long line");
    }
}

TEST_F(TkCanvasTest, CoordinatesStayExactWhenTheListShiftsGrowsAndShrinks) {
    // The presenter reuses the object given at the same place of the list in the last frame.
    // Frames where an item comes or goes in front move every later value to another place; a
    // shorter list leaves places unused that a longer one takes again.
    const std::vector<double> body = {1.5, 2.25, 3.125, 4.0625, 5.5, 6.75};
    const std::vector<double> lead = {100.5, 101.5, 102.5, 103.5};
    struct Frame {
        bool lead;
        int copies;  // of the body line
        double shift;
    };
    const Frame frames[] = {{false, 3, 0.0}, {true, 3, 0.0}, {false, 3, 0.0}, {false, 1, 0.0},
                            {true, 4, 0.0},  {true, 4, 0.5}, {false, 2, 0.5}, {true, 2, 0.0}};
    TkCanvas tk(interp, ".c");
    int n = 0;
    for (const Frame& f : frames) {
        Canvas cv;
        std::vector<std::vector<double>> want;
        if (f.lead) {
            cv.line(std::span<const double>(lead));
            want.push_back(lead);
        }
        for (int c = 0; c < f.copies; ++c) {
            std::vector<double> pts = body;
            for (double& v : pts) v += f.shift + c;
            cv.line(std::span<const double>(pts));
            want.push_back(pts);
        }
        tk.present(cv);
        const auto ids = frame_items();
        ASSERT_EQ(ids.size(), want.size()) << "frame " << n;
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(numbers(eval(".c coords " + ids[i])), want[i]) << "frame " << n << ", item " << i;
        ++n;
    }
}

TEST_F(TkCanvasTest, ItemsStackInListOrderAndKeepTheirOwnTag) {
    Canvas cv;
    cv.rectangle(0, 0, 100, 100, {.fill = C_GROUND});
    cv.oval(10, 10, 50, 50, {.fill = C_FLEA}, "flea");
    cv.line({0, 0, 100, 100});
    cv.text(50, 50, "top");
    TkCanvas tk(interp, ".c");
    tk.present(cv);

    const auto all = words(eval(".c find all"));  // lowest first
    ASSERT_EQ(all.size(), 4u);
    const char* kinds[] = {"rectangle", "oval", "line", "text"};
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(eval(".c type " + all[i]), kinds[i]);
    EXPECT_EQ(cget(all[1], "-tags"), "flea");
    EXPECT_EQ(frame_items().size(), 3u);
}

TEST_F(TkCanvasTest, PresentReplacesTheFrameItemsOnly) {
    eval(".c create rectangle 300 10 350 60 -fill blue -tags keep");
    Canvas first;
    first.rectangle(0, 0, 10, 10);
    first.oval(0, 0, 10, 10);
    first.line({0, 0, 10, 10});
    Canvas second;
    second.polygon({0, 0, 10, 0, 5, 5});
    second.text(5, 5, "x");

    TkCanvas tk(interp, ".c");
    tk.present(first);
    EXPECT_EQ(frame_items().size(), 3u);
    tk.present(second);

    const auto ids = frame_items();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(eval(".c type " + ids[0]), "polygon");
    EXPECT_EQ(eval(".c type " + ids[1]), "text");
    EXPECT_EQ(words(eval(".c find withtag keep")).size(), 1u);
    EXPECT_EQ(words(eval(".c find all")).size(), 3u);

    tk.present(Canvas{});
    EXPECT_TRUE(frame_items().empty());
    EXPECT_EQ(words(eval(".c find all")).size(), 1u);
}

TEST_F(TkCanvasTest, NonFiniteCoordinatesAndRefusedItemsAreLeftOutQuietly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Canvas cv;
    cv.line({0, 0, nan, 5});
    cv.oval(0, 0, inf, 10, {.fill = C_GOLD});
    cv.text(-inf, 10, "gone");
    cv.rectangle(10, 10, 20, 20, {.fill = C_GOLD});  // survives
    cv.line({5, 5});                                  // one point: Tk refuses it
    cv.polygon({0, 0, 10, 0, 5, 5}, {.fill = "#12"}); // not a colour: Tk refuses it
    cv.oval(30, 30, 40, 40);                          // survives

    TkCanvas tk(interp, ".c");
    tk.present(cv);
    EXPECT_EQ(tk.last().skipped, 5);
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), "");
    const auto ids = frame_items();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(eval(".c type " + ids[0]), "rectangle");
    EXPECT_EQ(eval(".c type " + ids[1]), "oval");

    // The next frame starts clean.
    Canvas good;
    good.line({0, 0, 10, 10});
    tk.present(good);
    EXPECT_EQ(tk.last().skipped, 0);
    EXPECT_EQ(frame_items().size(), 1u);
}

TEST_F(TkCanvasTest, HollowOvalShowsWhatLiesBeneathAndShortColoursMatchLongOnes) {
    Canvas cv;
    cv.rectangle(0, 100, 400, 150, {.fill = C_GROUND, .outline = ""});
    cv.oval(20, 105, 60, 145);                       // hollow, black outline
    cv.oval(80, 105, 120, 145, {.fill = C_GOLD, .outline = ""});
    cv.rectangle(200, 10, 240, 50, {.fill = "#AAA", .outline = ""});
    cv.rectangle(250, 10, 290, 50, {.fill = "#AAAAAA", .outline = ""});
    cv.rectangle(300, 10, 340, 50, {.fill = "#aBc", .outline = ""});
    TkCanvas tk(interp, ".c");
    tk.present(cv);

    EXPECT_EQ(pixel_when(40, 125, 0x5C3A1E), 0x5C3A1Eul);   // ground through the hollow oval
    EXPECT_EQ(pixel(20, 125), 0x000000ul);                  // its black outline
    EXPECT_EQ(pixel(100, 125), 0xFFD700ul);
    EXPECT_EQ(pixel(80, 125), 0xFFD700ul);                  // no outline: the fill reaches the edge
    EXPECT_EQ(pixel(220, 30), 0xAAAAAAul);
    EXPECT_EQ(pixel(270, 30), 0xAAAAAAul);
    EXPECT_EQ(pixel(320, 30), 0xAABBCCul);
    EXPECT_EQ(pixel(380, 30), 0xFF00FFul);                  // background untouched
}

TEST_F(TkCanvasTest, ManyPassingColoursStayCorrectAcrossEviction) {
    // More distinct colours than are held: the oldest are let go while the frame goes on.
    const int n = static_cast<int>(TkCanvas::MAX_HELD_COLOURS) + 60;
    auto colour_of = [](int i, int frame) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", i & 0xFF, (i >> 8) * 40 + frame, 0x40);
        return Colour(buf);
    };
    TkCanvas tk(interp, ".c");
    for (int frame = 0; frame < 3; ++frame) {
        Canvas cv;
        for (int i = 0; i < n; ++i) {
            const double x = (i % 40) * 10.0;
            const double y = (i / 40) * 10.0;
            cv.rectangle(x, y, x + 9, y + 9, {.fill = colour_of(i, frame), .outline = C_GOLD});
        }
        tk.present(cv);
        EXPECT_EQ(tk.last().skipped, 0);
        const auto ids = frame_items();
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(n));
        for (int i : {0, 1, n / 2, n - 1})
            EXPECT_EQ(cget(ids[static_cast<std::size_t>(i)], "-fill"), colour_of(i, frame).view());
    }
    // The last frame's first rectangle, drawn after its colour may have been let go.
    const unsigned long first = std::stoul(std::string(colour_of(0, 2).view().substr(1)), nullptr, 16);
    EXPECT_EQ(pixel_when(4, 4, first), first);
}

TEST_F(TkCanvasTest, ReleaseAndWidgetDestructionAreSafe) {
    Canvas cv;
    cv.rectangle(0, 0, 10, 10, {.fill = C_TENT_RED});
    cv.text(50, 20, "bye", {.fill = C_GOLD, .font_size = 11});

    {   // release() twice, then present without holding anything, then the destructor
        TkCanvas tk(interp, ".c");
        tk.present(cv);
        tk.release();
        tk.release();
        tk.present(cv);
        EXPECT_EQ(tk.last().skipped, 0);
        EXPECT_EQ(frame_items().size(), 2u);
    }

    // A second canvas destroyed while its presenter still holds fonts and colours.
    eval("canvas .c2 -width 50 -height 50; pack .c2; update");
    {
        TkCanvas tk(interp, ".c2");
        tk.present(cv);
        EXPECT_EQ(words(eval(".c2 find withtag f")).size(), 2u);
        eval("destroy .c2");
        tk.present(cv);  // the command is gone: every item is refused, nothing breaks
        EXPECT_EQ(tk.last().skipped, 2);
        tk.release();
    }

    // A presenter for a widget that does not exist holds nothing and creates nothing.
    {
        TkCanvas tk(interp, ".missing");
        tk.present(cv);
        EXPECT_EQ(tk.last().skipped, 2);
    }
    EXPECT_EQ(std::string(Tcl_GetStringResult(interp)), "");

    // The main canvas still works with a fresh presenter.
    TkCanvas tk(interp, ".c");
    tk.present(cv);
    EXPECT_EQ(frame_items().size(), 2u);
}

// A plain Tcl script that creates the items of `cv` afresh on canvas `path`, every option given
// explicitly; items with a coordinate that is not finite are left out, items Tk refuses fail
// alone. It shares no code with the presenter: it is the picture the presenter must give.
// `under` runs first, after the canvas is emptied.
std::string fresh_script(const Canvas& cv, const std::string& path, const std::string& family,
                         const std::string& under = "") {
    std::ostringstream s;
    s.precision(17);
    s << path << " delete all\n" << under << "\n";
    // Appended piece by piece: g++ 12 at -O3 takes `"{" + std::string(...)` for an overlapping copy.
    auto colour = [](const Colour& c) {
        std::string braced(1, '{');
        braced.append(c.view());
        braced.push_back('}');
        return braced;
    };
    for (const Item& item : cv.items) {
        const auto pts = cv.coords_of(item);
        bool finite = true;
        for (double v : pts) finite = finite && std::isfinite(v);
        if (!finite) continue;
        const char* kinds[] = {"line", "oval", "rectangle", "polygon", "text"};
        s << "catch {" << path << " create " << kinds[static_cast<int>(item.kind)];
        for (double v : pts) s << ' ' << v;
        switch (item.kind) {
            case ItemKind::line:
                s << " -fill " << colour(item.fill()) << " -width " << item.style.width << " -dash {"
                  << (item.style.dash ? "4 3" : "") << "} -smooth " << (item.style.smooth ? 1 : 0);
                break;
            case ItemKind::oval:
            case ItemKind::rectangle:
            case ItemKind::polygon:
                s << " -fill " << colour(item.fill()) << " -outline " << colour(item.outline()) << " -width "
                  << item.style.width;
                break;
            case ItemKind::text:
                s << " -text {" << cv.text_of(item) << "} -fill " << colour(item.fill()) << " -font {{" << family
                  << "} " << item.style.font_size << " bold} -anchor "
                  << (item.style.anchor == Anchor::e ? "e" : "center");
                break;
        }
        s << " -tags {" << cv.tag_of(item) << "}}\n";
    }
    return s.str();
}

// Two canvases of the same size side by side with the one the tests use: ".p.c" shows what the
// presenter gives, ".o.c" what the fresh script gives.
class PictureTest : public TkCanvasTest {
protected:
    static constexpr int W = 600;
    static constexpr int H = 150;

    void SetUp() override {
        TkCanvasTest::SetUp();
        for (const char* top : {".p", ".o"}) {
            const std::string y = std::string(top) == ".p" ? "160" : "320";
            eval(std::string("destroy ") + top + "\ntoplevel " + top + "\nwm overrideredirect " + top +
                 " 1\nwm geometry " + top + " " + std::to_string(W) + "x" + std::to_string(H) + "+0+" + y +
                 "\ncanvas " + top + ".c -width " + std::to_string(W) + " -height " + std::to_string(H) +
                 " -background #203040 -highlightthickness 0 -borderwidth 0\npack " + top + ".c");
        }
        eval("update");
    }

    void TearDown() override { eval("destroy .p .o"); }

    // The canvas window's pixels as 0xRRGGBB, row by row; empty when the server refuses.
    static std::vector<std::uint32_t> pixels(const std::string& path) {
        Display* display = Tk_Display(Tk_MainWindow(interp));
        const auto window = static_cast<Window>(std::stoul(eval("winfo id " + path), nullptr, 0));
        return testsupport::read_drawable(display, window, 0, 0, W, H).px;
    }

    // Presents `cv` with `tk` on ".p.c", creates it afresh on ".o.c" and compares every pixel.
    static void expect_same_picture(TkCanvas& tk, const Canvas& cv, const std::string& what,
                                    const std::string& under = "") {
        tk.present(cv);
        eval(fresh_script(cv, ".o.c", tk.font_family(), under));
        eval("update idletasks");
        const auto got = pixels(".p.c");
        const auto want = pixels(".o.c");
        ASSERT_EQ(got.size(), want.size()) << what;
        ASSERT_FALSE(got.empty()) << what;
        std::size_t wrong = 0;
        std::size_t first = 0;
        for (std::size_t k = 0; k < got.size(); ++k) {
            if (got[k] != want[k] && wrong++ == 0) first = k;
        }
        EXPECT_EQ(wrong, 0u) << what << ": first at x " << first % W << ", y " << first / W << std::hex << ": 0x"
                             << got[first] << " instead of 0x" << want[first];
        // The same items, in the same stacking order.
        EXPECT_EQ(words(eval("lmap i [.p.c find all] {.p.c type $i}")),
                  words(eval("lmap i [.o.c find all] {.o.c type $i}")))
            << what;
    }
};

TEST_F(PictureTest, ScriptedFramesLookExactlyAsIfCreatedAfresh) {
    // A frame: ground, a row of particles, rings, a title, a meter; `dead` particles are left out,
    // `born` are added in the middle of the row, `t` moves things.
    struct Frame {
        std::string what;
        std::vector<int> dead;
        int born = 0;
        double t = 0;
        bool swap_kind = false;    // a particle's place turns into a rectangle
        std::string title = "~ HOP ~";
        bool restyle = false;      // colours, widths, dash, smooth, anchor and font change
        bool empty = false;
        bool reversed = false;     // the same items in the opposite order
        bool faulty = false;       // a non-finite item and a refused one in the middle
    };
    auto paint = [](const Frame& f) {
        Canvas cv;
        if (f.empty) return cv;
        cv.rectangle(0, 110, W, H, {.fill = C_GROUND, .outline = ""});
        for (int p = 0; p < 12; ++p) {
            if (std::find(f.dead.begin(), f.dead.end(), p) != f.dead.end()) continue;
            const double x = 20 + p * 45 + 3 * f.t;
            const double y = 60 + 20 * std::sin(p + f.t);
            if (f.swap_kind && p == 5) {
                cv.rectangle(x, y, x + 8, y + 8, {.fill = C_GOLD});
            } else {
                cv.oval(x, y, x + 6, y + 6, {.fill = p % 2 ? C_BLUSH : C_GOLD, .outline = ""});
            }
            if (p == 6)
                for (int b = 0; b < f.born; ++b) cv.oval(300 + 10 * b, 20, 306 + 10 * b, 26, {.fill = C_GLOW});
            if (p == 7 && f.faulty) {
                cv.line({10, 10, std::numeric_limits<double>::quiet_NaN(), 20});
                cv.polygon({0, 0, 10, 0, 5, 5}, {.fill = "#12"});
            }
        }
        cv.oval(200 - f.t, 30 - f.t, 260 + f.t, 90 + f.t,
                {.outline = f.restyle ? C_TENT_RED : C_GLOW, .width = f.restyle ? 3.5 : 2});
        cv.line({10, 100, 150, 80, 290, 100}, {.fill = f.restyle ? C_GOLD : Colour(),
                                               .width = f.restyle ? 1.0 : 3.0,
                                               .dash = f.restyle,
                                               .smooth = !f.restyle});
        cv.polygon({400, 100, 430, 60, 460, 100}, {.fill = f.restyle ? Colour("") : C_TENT_RED,
                                                   .outline = f.restyle ? C_GOLD : Colour("")});
        cv.text(300, 20, f.title, {.fill = C_BANNER_FG, .anchor = f.restyle ? Anchor::e : Anchor::center,
                                   .font_size = f.restyle ? 13 : 11});
        cv.rectangle(500, 130, 500 + 40 + f.t, 140, {.fill = f.restyle ? C_FLEA : C_GOLD,
                                                      .outline = f.restyle ? Colour() : Colour("")});
        if (f.reversed) std::reverse(cv.items.begin(), cv.items.end());
        return cv;
    };
    const Frame frames[] = {
        {.what = "first"},
        {.what = "steady"},
        {.what = "moved", .t = 1},
        {.what = "one particle dies in the middle", .dead = {4}, .t = 2},
        {.what = "three die, two of them in a row", .dead = {1, 4, 5}, .t = 2},
        {.what = "all come back and three are born", .born = 3, .t = 3},
        {.what = "a place changes kind", .born = 3, .t = 3, .swap_kind = true},
        {.what = "the text changes", .born = 3, .t = 3, .title = "BANG!"},
        {.what = "colours and widths change", .t = 3, .title = "BANG!", .restyle = true},
        {.what = "and change back", .t = 3, .title = "BANG!"},
        {.what = "empty", .empty = true},
        {.what = "after an empty frame", .dead = {0, 11}, .t = 4},
        {.what = "only the order changes", .dead = {0, 11}, .t = 4, .reversed = true},
        {.what = "back in order", .dead = {0, 11}, .t = 4},
        {.what = "faulty items in the middle", .t = 5, .faulty = true},
        {.what = "they stay faulty", .t = 5, .faulty = true},
        {.what = "everything at once", .dead = {2, 3, 9}, .born = 2, .t = 6, .swap_kind = true,
         .title = "POP!", .restyle = true},
        {.what = "empty at the end", .empty = true},
    };
    TkCanvas tk(interp, ".p.c");
    for (const Frame& f : frames) expect_same_picture(tk, paint(f), f.what);
}

TEST_F(PictureTest, ItemsOfOthersEndUnderOursAndDeletedItemsComeBack) {
    Canvas cv;
    cv.rectangle(0, 0, 300, 100, {.fill = C_GOLD});
    cv.oval(50, 20, 120, 90, {.fill = C_BLUSH, .outline = ""});
    cv.text(200, 50, "ours", {.font_size = 12});
    const std::string theirs = "create rectangle 100 10 400 140 -fill #3355FF -tags theirs";
    TkCanvas tk(interp, ".p.c");
    expect_same_picture(tk, cv, "first");

    eval(".p.c " + theirs);  // lands above ours
    expect_same_picture(tk, cv, "theirs above ours", ".o.c " + theirs);
    EXPECT_EQ(words(eval(".p.c find all")).front(), eval(".p.c find withtag theirs"));

    eval(".p.c delete f");  // ours deleted under the presenter
    expect_same_picture(tk, cv, "ours deleted", ".o.c " + theirs);

    eval(".p.c delete all");
    expect_same_picture(tk, cv, "all deleted");
    EXPECT_EQ(words(eval(".p.c find all")).size(), 3u);
}

TEST_F(PictureTest, CountersSayWhatTheLastFrameChanged) {
    Canvas cv;
    cv.rectangle(0, 0, 50, 50, {.fill = C_GOLD});
    cv.oval(10, 10, 20, 20);
    cv.text(100, 50, "x");
    TkCanvas tk(interp, ".p.c");
    struct Case {
        const char* what;
        std::function<void(Canvas&)> change;
        int created, deleted, moved, reconfigured;
    };
    const Case cases[] = {
        {"first frame", [](Canvas&) {}, 3, 0, 0, 0},
        {"unchanged", [](Canvas&) {}, 0, 0, 0, 0},
        {"one moved", [](Canvas& c) { c.coords[4] += 1; }, 0, 0, 1, 0},
        {"one recoloured", [](Canvas& c) { c.items[0].style.fill = C_BLUSH; }, 0, 0, 0, 1},
        {"one born in the middle", [](Canvas& c) { c.items.insert(c.items.begin() + 1, c.items[2]); }, 1, 0, 0, 0},
        {"it dies", [](Canvas& c) { c.items.erase(c.items.begin() + 1); }, 0, 1, 0, 0},
        {"all gone", [](Canvas& c) { c.clear(); }, 0, 3, 0, 0},
    };
    // Each case changes the frame before.
    for (const Case& c : cases) {
        c.change(cv);
        tk.present(cv);
        EXPECT_EQ(tk.last().created, c.created) << c.what;
        EXPECT_EQ(tk.last().deleted, c.deleted) << c.what;
        EXPECT_EQ(tk.last().moved, c.moved) << c.what;
        EXPECT_EQ(tk.last().reconfigured, c.reconfigured) << c.what;
        EXPECT_EQ(tk.changed(), c.created + c.deleted + c.moved + c.reconfigured > 0) << c.what;
        EXPECT_EQ(words(eval(".p.c find all")).size(), cv.items.size()) << c.what;
    }
}

TEST_F(PictureTest, TheShowLooksExactlyAsIfCreatedAfreshFrameAfterFrame) {
    // The real show, its random draws scripted from a fixed seed, idle at first, then swept by
    // the cursor, typed at and clicked, then idle again while its particles and words die out.
    ScriptedRandom random;
    std::mt19937 gen(15);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 400000; ++k) random.script.push_back(unit(gen));
    FakeInput input;
    InputServices services = input.services();
    Show show(services, W, 0.0);
    TkCanvas tk(interp, ".p.c");
    Canvas cv;
    int items = 0;
    int created = 0;
    for (int frame = 0; frame < 300; ++frame) {
        const bool busy = frame >= 60 && frame < 180;
        input.cursor = {busy ? (frame * 37) % W : 100, busy ? 400 + (frame * 13) % 300 : 500};
        if (busy && frame % 3 == 0) input.press('A' + frame % 26); else input.down.reset();
        if (busy && frame % 17 == 0) input.press(VK_LBUTTON);
        show._tick(frame / 30.0, cv);
        expect_same_picture(tk, cv, "frame " + std::to_string(frame));
        if (HasFailure()) return;
        items += static_cast<int>(cv.items.size());
        if (frame > 0) created += tk.last().created;
    }
    // Most items were kept from frame to frame.
    EXPECT_LT(created * 10, items);
}

}  // namespace
