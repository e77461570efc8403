// The real program on a compositing desktop: picom, started by the test on a private Xvfb, shows
// what lies beneath the stage between its drawings, and clicks over the stage reach the window
// beneath; without a compositor the stage is the opaque band in the key colour and takes the
// clicks over it. A small wish window beneath the stage records the clicks it receives. While
// see-through, the picture window takes the stage's place and Tk's stage waits above the screen.

#ifdef HOP_HAVE_XSHAPE

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#ifdef HOP_HAVE_XCOMPOSITE
#include <X11/extensions/Xcomposite.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stage/layout.h"
#include "stage/palette.h"
#include "support/beneath.h"
#include "support/compositor.h"
#include "support/session.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using testsupport::Beneath;
using testsupport::Child;
using testsupport::Compositor;
using testsupport::Pixels;
using testsupport::read_drawable;
using testsupport::read_screen_file;
using testsupport::rgb;
using testsupport::Rgb;
using testsupport::Shot;
using testsupport::TITLE;
using testsupport::wait_until;
using testsupport::XScreen;
using testsupport::Xvfb;

namespace {

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 480;
const char* const PICTURE = "Hoplarkette_Picture";
const Rgb BENEATH = rgb(testsupport::BENEATH_COLOUR);  // the window beneath the stage
const Rgb KEY = rgb("#FF00FF");

// A screen kept in a file with, on demand, picom, the window beneath (over the middle of the
// screen's lower half) and the program; they end in the reverse order, the server last.
class Desktop {
public:
    Xvfb xvfb{SCREEN_W, SCREEN_H, testsupport::SCREEN_FILE};
    std::unique_ptr<XScreen> screen;
    std::unique_ptr<Compositor> compositor;
    std::unique_ptr<Beneath> beneath;
    std::unique_ptr<Child> program;
    int close_size = 22;  // px, the "X" at the desktop's scale

    Desktop() {
        if (xvfb.ok()) screen = std::make_unique<XScreen>(xvfb.display());
    }

    std::vector<std::string> env() const { return {"DISPLAY=" + xvfb.display()}; }

    bool start_compositor() {
        compositor = std::make_unique<Compositor>(xvfb.display());
        return compositor->started();
    }

    bool start_beneath() {
        beneath = std::make_unique<Beneath>(xvfb.display(), "400x300+120+150");
        return wait_until([&] { return screen->pixel(300, 300) == BENEATH; }, 10s);
    }

    // The stage's place on a screen `height` px high (no panel: the whole screen is work area).
    static int stage_y(int height = SCREEN_H) { return height - TASKBAR_HEIGHT - STRIP_HEIGHT; }

    bool start_program() {
        program = std::make_unique<Child>(std::vector<std::string>{HOP_PROGRAM}, env());
        return wait_until([&] { return screen->find(TITLE) && screen->find_sized(close_size, close_size); }, 10s);
    }

    // Picom, the window beneath (unless `beneath` is false), then the program, see-through at its
    // place (whose top is `y`).
    testing::AssertionResult start_see_through(bool with_beneath = true, int y = stage_y()) {
        if (!start_compositor()) return testing::AssertionFailure() << "picom: " << compositor->err();
        if (with_beneath && !start_beneath()) return testing::AssertionFailure() << "beneath: " << beneath->err();
        if (!start_program()) return testing::AssertionFailure() << "program: " << program->err();
        if (!wait_until([&] { return see_through_at(y); }, 10s))
            return testing::AssertionFailure() << "not see-through at its place";
        return testing::AssertionSuccess();
    }

    int run(const std::vector<std::string>& argv) { return testsupport::run(argv, env()); }

    // See-through at the place whose top is y: the picture there, Tk's stage above the screen.
    bool see_through_at(int y) {
        auto picture = screen->find(PICTURE), stage = screen->find(TITLE);
        return picture && stage && picture->x == 0 && picture->y == y && picture->width == SCREEN_W &&
               stage->y + stage->height <= 0;
    }
    // The band at the place whose top is y, and no picture.
    bool band_at(int y) {
        auto stage = screen->find(TITLE);
        return stage && stage->x == 0 && stage->y == y && !screen->find(PICTURE);
    }

    // Pixels of the screen as the compositor shows them.
    Shot shown(int x, int y, int width, int height) {
        return testsupport::grab_screen_file(xvfb.screen_file(), x, y, width, height);
    }

    // The stage's rectangle, over the window beneath (x from 120 to 520).
    Shot stage_over_beneath(int y = stage_y()) { return shown(120, y, 400, 150); }

    bool shows_beneath(int y = stage_y()) {
        const Shot shot = stage_over_beneath(y);
        return shot.count(BENEATH) > 400 * 150 / 3 && shot.count(KEY) == 0;
    }
    bool shows_band() {
        const Shot shot = stage_over_beneath();
        return shot.count(KEY) > 400 * 150 / 3 && shot.count(BENEATH) == 0;
    }
    // The ground band along the stage's foot, drawn in its own colour.
    bool shows_ground(int y = stage_y()) {
        return stage_over_beneath(y).count_in(rgb("#5C3A1E"), 120, y + 140, 520, y + 150) > 400 * 10 / 2;
    }
};

TEST(Compositor, StageShowsTheWindowBeneathAndLetsClicksThrough) {
    Desktop d;
    ASSERT_TRUE(d.xvfb.ok() && d.screen->ok());
    ASSERT_TRUE(d.start_see_through());
    const int y = Desktop::stage_y();

    // Between the drawings the window beneath shows, and nowhere the key colour.
    EXPECT_TRUE(wait_until([&] { return d.shows_beneath(); }, 10s));
    EXPECT_EQ(d.shown(0, 0, SCREEN_W, SCREEN_H).count(KEY), 0);
    // The drawing shows too, in its own colours.
    EXPECT_TRUE(d.shows_ground());

    // A click on the ground band, which is drawn, and one between the drawings both reach the
    // window beneath.
    d.screen->click(300, y + 140);
    EXPECT_TRUE(wait_until([&] { return d.beneath->clicks() == 1; }, 5s)) << d.beneath->out();
    d.screen->click(300, y + 60);
    EXPECT_TRUE(wait_until([&] { return d.beneath->clicks() == 2; }, 5s)) << d.beneath->out();

    // The close button still takes its click.
    auto close = d.screen->find_sized(22, 22);
    ASSERT_TRUE(close);
    d.screen->click(close->x + 11, close->y + 11);
    EXPECT_EQ(d.program->wait_exit(5s), 0);
    EXPECT_EQ(d.program->err(), "");
}

// At a desktop scale of 1.5 (Xft.dpi 144) the see-through strip is half as large again: the
// picture takes the stage's 225 px band above the 120 px left free below it, the window beneath
// shows between the drawings and nowhere the key colour, the ground (15 logical px) runs along the
// foot 22 or 23 px high, clicks on it and between the drawings reach the window beneath, and the
// 33 px "X" still quits.
TEST(Compositor, AtAScaleTheSeeThroughStripGrowsAndStillLetsClicksThrough) {
    Desktop d;
    ASSERT_TRUE(d.xvfb.ok() && d.screen->ok());
    ASSERT_EQ(d.run({"sh", "-c", "printf 'Xft.dpi: 144\\n' | xrdb -nocpp -merge"}), 0);
    d.close_size = 33;
    constexpr int HEIGHT = 225, GROUND = 22;
    const int y = SCREEN_H - TASKBAR_HEIGHT * 3 / 2 - HEIGHT;
    ASSERT_TRUE(d.start_see_through(true, y));
    const auto picture = d.screen->find(PICTURE);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->height, HEIGHT);

    // The window beneath spans x 120 to 520 and y 150 to 450: the strip's band over it.
    const auto shown = [&] { return d.shown(120, y, 400, HEIGHT); };
    EXPECT_TRUE(wait_until([&] { return shown().count(BENEATH) > 400 * HEIGHT / 3; }, 10s));
    EXPECT_EQ(d.shown(0, 0, SCREEN_W, SCREEN_H).count(KEY), 0);
    const Rgb ground = rgb("#5C3A1E");
    EXPECT_TRUE(wait_until(
        [&] { return shown().count_in(ground, 120, y + HEIGHT - GROUND, 520, y + HEIGHT) > 400 * GROUND / 2; }, 5s));
    EXPECT_EQ(shown().count_in(ground, 120, y + HEIGHT - GROUND - 3, 520, y + HEIGHT - GROUND - 2), 0)
        << "the ground stands higher than 15 logical px";

    d.screen->click(300, y + HEIGHT - 5);
    EXPECT_TRUE(wait_until([&] { return d.beneath->clicks() == 1; }, 5s)) << d.beneath->out();
    d.screen->click(300, y + 90);
    EXPECT_TRUE(wait_until([&] { return d.beneath->clicks() == 2; }, 5s)) << d.beneath->out();

    const auto close = d.screen->find_sized(d.close_size, d.close_size);
    ASSERT_TRUE(close);
    d.screen->click(close->x + d.close_size / 2, close->y + d.close_size / 2);
    EXPECT_EQ(d.program->wait_exit(5s), 0);
    EXPECT_EQ(d.program->err(), "");
}

#ifdef HOP_HAVE_XCOMPOSITE
// What Tk drew and what the screen shows, on the pixels where the picture window is opaque and
// Tk's canvas held still between two reads taken either side of the screen's.
struct Comparison {
    int compared = 0;       // pixels
    int differ = 0;         // of them, shown otherwise than Tk drew them
    std::string first;      // the first that differs, for the message
};

int ignore_error(Display*, XErrorEvent*) { return 0; }

// Tk's canvas, as the compositor keeps the stage window's pixels; empty while the window is not
// viewable (it may be unmapped for a moment as the program enters see-through).
Pixels tk_canvas(Display* x, Window stage) {
    const Pixmap tk = XCompositeNameWindowPixmap(x, stage);
    Pixels p = read_drawable(x, tk, 0, 0, SCREEN_W, STRIP_HEIGHT);
    XFreePixmap(x, tk);
    return p;
}

Comparison compare_with_tk(Display* x, Desktop& d, Window stage, Window picture) {
    Comparison c;
    const int y = Desktop::stage_y();
    const Pixels before = tk_canvas(x, stage);
    const Pixels alpha = read_drawable(x, picture, 0, 0, SCREEN_W, STRIP_HEIGHT);
    std::this_thread::sleep_for(100ms);  // whatever Tk drew before has reached the screen since
    const Pixels shown = read_screen_file(d.xvfb.screen_file(), y, STRIP_HEIGHT);
    const Pixels after = tk_canvas(x, stage);
    if (before.px.empty() || alpha.px.empty() || shown.px.empty() || after.px.empty()) return c;
    for (int j = 0; j < STRIP_HEIGHT; ++j)
        for (int i = 0; i < SCREEN_W; ++i) {
            const std::uint32_t drawn = before.at(i, j) & 0xFFFFFF;
            if ((alpha.at(i, j) >> 24) != 0xFF || drawn != (after.at(i, j) & 0xFFFFFF)) continue;
            ++c.compared;
            if (shown.at(i, j) == drawn) continue;
            if (c.differ++ == 0) {
                char line[96];
                std::snprintf(line, sizeof line, "at %d,%d Tk drew #%06X, the screen shows #%06X", i, j, drawn,
                              shown.at(i, j));
                c.first = line;
            }
        }
    return c;
}

// Frames in which items change only their colour and stay in place (the ground flashing after a
// keystroke or a click and fading back, the drive chains heating with the energy and cooling
// again) reach the screen: where the picture is opaque, the screen shows what Tk drew there.
//
// A picture composed only where items moved shows such a change only under the boxes of moving
// items. After a click nearly everything moves, and the boxes often become the one box around
// them all, which recomposes most of the strip: whether a stale colour outlives the flash then
// depends on the frames' timing, and the few stale pixels that remain can hide under the
// allowance for motion. A keystroke flashes the ground while little moves near it (in headless
// runs of the show no frame gave more than about ten boxes, and none along the bottom rows but
// the meter's): the flash must reach the whole bottom row of the screen, and once it has faded
// that row must be Tk's again, pixel for pixel.
TEST(Compositor, ColourChangesAloneReachTheScreen) {
    Desktop d;
    ASSERT_TRUE(d.xvfb.ok() && d.screen->ok());
    ASSERT_TRUE(d.start_see_through());
    Display* x = XOpenDisplay(d.xvfb.display().c_str());
    ASSERT_TRUE(x);
    auto* previous = XSetErrorHandler(ignore_error);
    const Window stage = d.screen->find(TITLE)->id, picture = d.screen->find(PICTURE)->id;
    Comparison c;
    // Acts move all the time: a few pixels may change between the reads (up to some 60 on a busy
    // machine); a stale colour stays, and colours hundreds.
    constexpr int FEW = 150;
    const auto agrees = [&] {
        c = compare_with_tk(x, d, stage, picture);
        return c.compared > SCREEN_W * STRIP_HEIGHT / 20 && c.differ <= FEW;
    };
    EXPECT_TRUE(wait_until(agrees, 10s)) << "at rest: " << c.differ << " of " << c.compared << ", " << c.first;

    // A keystroke flashes the ground for some 16 frames: along the bottom row nearly every pixel
    // of the screen leaves the ground's brown (all but the meter's are the ground).
    const auto browns = [](const Pixels& p, int row) {
        int n = 0;
        for (int i = 0; i < p.width; ++i) n += (p.at(i, row) & 0xFFFFFF) == 0x5C3A1E;
        return n;
    };
    const auto shown_bottom_row = [&] {
        return read_screen_file(d.xvfb.screen_file(), Desktop::stage_y() + STRIP_HEIGHT - 3, 1);
    };
    int tk_brown = SCREEN_W, shown_brown = SCREEN_W;  // the fewest brown px of the row seen
    const auto flash_shown = [&] {
        const Pixels tk = tk_canvas(x, stage);
        if (!tk.px.empty()) tk_brown = std::min(tk_brown, browns(tk, STRIP_HEIGHT - 3));
        const Pixels row = shown_bottom_row();
        if (!row.px.empty()) shown_brown = std::min(shown_brown, browns(row, 0));
        return shown_brown < SCREEN_W / 10;
    };
    d.screen->hold_keys("a");
    EXPECT_TRUE(wait_until(flash_shown, 5s)) << "the flash of a keystroke: at least " << shown_brown
                                             << " px of the bottom row stayed brown on the screen, "
                                             << tk_brown << " on Tk's canvas";
    // Once Tk's bottom row is brown again, the screen's row is Tk's row: had the flash reached
    // the screen only in part, its colour would stay there.
    ASSERT_TRUE(wait_until([&] { return browns(tk_canvas(x, stage), STRIP_HEIGHT - 3) > SCREEN_W / 2; }, 5s))
        << "the flash did not fade";
    int stale = 0;
    const auto same_row = [&] {
        const Pixels tk = tk_canvas(x, stage);
        const Pixels row = shown_bottom_row();
        if (tk.px.empty() || row.px.empty()) return false;
        stale = 0;
        for (int i = 0; i < SCREEN_W; ++i) stale += (tk.at(i, STRIP_HEIGHT - 3) & 0xFFFFFF) != row.at(i, 0);
        return stale == 0;
    };
    EXPECT_TRUE(wait_until(same_row, 2s)) << "after the keystroke's flash " << stale
                                          << " px of the bottom row differ from Tk's";

    // A click above the stage flashes the ground gold; it fades back within about a second. Once
    // Tk's ground is brown again, the screen's is at once: boxes of moving items would mend a stale
    // colour only here and there, over seconds.
    const auto ground = [&] {
        const Pixels tk = tk_canvas(x, stage);
        int brown = 0;
        for (int i = 0; i < SCREEN_W && !tk.px.empty(); ++i) brown += (tk.at(i, STRIP_HEIGHT - 3) & 0xFFFFFF) == 0x5C3A1E;
        return brown;
    };
    d.screen->click(300, Desktop::stage_y() - 40);
    ASSERT_TRUE(wait_until([&] { return ground() < SCREEN_W / 2; }, 5s)) << "no flash";
    ASSERT_TRUE(wait_until([&] { return ground() > SCREEN_W / 2; }, 5s)) << "the flash did not fade";
    EXPECT_TRUE(wait_until(agrees, 2s)) << "after the flash: " << c.differ << " of " << c.compared << ", "
                                        << c.first;

    // Sweeps of the cursor wind the energy up: the chains heat, then cool as it runs down.
    for (int i = 0; i < 3; ++i) d.screen->xdotool({"mousemove", "10", "10", "sleep", "0.05", "mousemove", "630",
                                                   "200", "sleep", "0.05"});
    EXPECT_TRUE(wait_until(agrees, 2s)) << "after the sweeps: " << c.differ << " of " << c.compared << ", "
                                        << c.first;
    XCloseDisplay(x);
    XSetErrorHandler(previous);
    EXPECT_EQ(d.program->err(), "");
}
#endif

// The compositor starts after the program and stops again: the stage follows, see-through while
// it runs and the band, taking its clicks, before and after.
TEST(Compositor, StageFollowsTheCompositorStartingAndStopping) {
    Desktop d;
    ASSERT_TRUE(d.xvfb.ok() && d.screen->ok());
    ASSERT_TRUE(d.start_beneath()) << d.beneath->err();
    ASSERT_TRUE(d.start_program()) << d.program->err();
    const int y = Desktop::stage_y();
    EXPECT_TRUE(wait_until([&] { return d.band_at(y) && d.shows_band(); }, 10s));

    ASSERT_TRUE(d.start_compositor()) << d.compositor->err();
    EXPECT_TRUE(wait_until([&] { return d.see_through_at(y) && d.shows_beneath(); }, 10s));
    d.screen->click(300, y + 60);
    EXPECT_TRUE(wait_until([&] { return d.beneath->clicks() == 1; }, 5s)) << d.beneath->out();

    ASSERT_TRUE(d.compositor->stop());
    EXPECT_TRUE(wait_until([&] { return d.band_at(y) && d.shows_band(); }, 10s));
    // A click on the band stays there; one on the window beside the band arrives, and only it.
    d.screen->click(300, y + 60);
    d.screen->click(300, y - 20);
    const std::string beside = "click 300 " + std::to_string(y - 20);
    EXPECT_TRUE(wait_until([&] { return d.beneath->out().find(beside) != std::string::npos; }, 5s))
        << d.beneath->out();
    EXPECT_EQ(d.beneath->clicks(), 2) << d.beneath->out();

    EXPECT_TRUE(d.program->running());
    EXPECT_EQ(d.program->err(), "");
}

// The desktop changes under a see-through stage: the picture takes the stage's new place and
// shows the drawing there, and the stage is parked again.
TEST(Compositor, PictureTakesTheStagesNewPlace) {
    Desktop d;
    ASSERT_TRUE(d.xvfb.ok() && d.screen->ok());
    ASSERT_TRUE(d.start_see_through());

    // A monitor as wide as the screen and 60 px shorter: the stage moves up by 60 px.
    ASSERT_EQ(d.run({"xrandr", "--setmonitor", "*short", "640/200x420/200+0+0", "none"}), 0);
    const int y = Desktop::stage_y(420);
    EXPECT_TRUE(wait_until([&] { return d.see_through_at(y); }, 10s));
    EXPECT_TRUE(wait_until([&] { return d.shows_ground(y) && d.shows_beneath(y); }, 10s));
    EXPECT_TRUE(d.program->running());
    EXPECT_EQ(d.program->err(), "");
}

// A window that comes above the stage (mapped later on a bare X server, or framed by a window
// manager that starts later) goes below it again at the next change of the desktop; the "X" stays
// on top of both. With and without a compositor.
TEST(Compositor, StageGoesBackOnTopWhenTheDesktopChanges) {
    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "see-through" : "band");
        Desktop d;
        ASSERT_TRUE(d.xvfb.ok() && d.screen->ok());
        if (compositor) {
            ASSERT_TRUE(d.start_compositor()) << d.compositor->err();
        }
        ASSERT_TRUE(d.start_program()) << d.program->err();
        const int y = Desktop::stage_y();
        ASSERT_TRUE(wait_until([&] { return compositor ? d.see_through_at(y) : d.band_at(y); }, 10s));
        ASSERT_TRUE(d.start_beneath()) << d.beneath->err();
        // Mapped last, the window lies over the stage: all of the stage's rectangle over it shows it.
        EXPECT_TRUE(wait_until([&] { return d.stage_over_beneath().count(BENEATH) == 400 * 150; }, 10s));

        ASSERT_EQ(d.run({"xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW", "0"}), 0);
        EXPECT_TRUE(wait_until([&] { return d.shows_ground() && (compositor ? d.shows_beneath() : d.shows_band()); },
                               10s));
        auto close = d.screen->find_sized(22, 22);
        ASSERT_TRUE(close);
        EXPECT_EQ(d.screen->pixel(close->x + 2, close->y + 2), rgb("#8B0000"));
        EXPECT_EQ(d.program->err(), "");
    }
}

// The X server goes away under a see-through stage, with its picture and mask on the connection:
// one line, and status 1.
TEST(Compositor, DisplayLostWhileSeeThroughEndsWithOneLine) {
    Desktop d;
    ASSERT_TRUE(d.xvfb.ok() && d.screen->ok());
    ASSERT_TRUE(d.start_see_through(false));
    d.screen.reset();  // this test's own connection must not outlive the server either
    d.xvfb.kill_now();
    EXPECT_EQ(d.program->wait_exit(5s), 1);
    EXPECT_EQ(d.program->err(), "hoplarkette: lost the connection to the display\n");
}

}  // namespace

#endif
