// The real program on a compositing desktop: picom, started by the test on a private Xvfb, shows
// what lies beneath the stage between its drawings, and clicks over the stage reach the window
// beneath; without a compositor the stage is the opaque band in the key colour and takes the
// clicks over it. A small wish window beneath the stage records the clicks it receives. While
// see-through, the picture window takes the stage's place and Tk's stage waits above the screen.

#ifdef HOP_HAVE_XSHAPE

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "stage/palette.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::rgb;
using testsupport::Rgb;
using testsupport::Shot;
using testsupport::wait_until;
using testsupport::XScreen;
using testsupport::Xvfb;

namespace {

constexpr int SCREEN_W = 640;
constexpr int SCREEN_H = 480;
const char* const TITLE = "Hoplarkette_Overlay";
const char* const PICTURE = "Hoplarkette_Picture";
const Rgb BENEATH = rgb("#20C040");  // the window beneath the stage
const Rgb KEY = rgb("#FF00FF");

// The window beneath: a wish toplevel in BENEATH that prints "click X Y" for each press of the
// left button, placed over the middle of the screen's lower half.
const char* const BENEATH_SCRIPT = R"(
wm title . beneath
wm geometry . 400x300+120+150
. configure -background #20C040
bind . <ButtonPress-1> {puts "click %X %Y"; flush stdout}
)";

class Desktop {
public:
    Xvfb xvfb{SCREEN_W, SCREEN_H};
    std::unique_ptr<XScreen> screen;
    std::unique_ptr<Child> compositor, beneath, program;
    std::string script_path;

    Desktop() {
        if (!xvfb.ok()) return;
        screen = std::make_unique<XScreen>(xvfb.display());
        char path[] = "/tmp/hop-beneath-XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        script_path = path;
        std::ofstream(script_path) << BENEATH_SCRIPT;
    }
    ~Desktop() {
        program.reset();
        beneath.reset();
        compositor.reset();
        std::remove(script_path.c_str());
    }

    std::vector<std::string> env() const { return {"DISPLAY=" + xvfb.display()}; }

    bool compositing() {
        Display* d = XOpenDisplay(xvfb.display().c_str());
        if (!d) return false;
        const bool owned = XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != None;
        XCloseDisplay(d);
        return owned;
    }

    bool start_compositor() {
        compositor = std::make_unique<Child>(
            std::vector<std::string>{"picom", "--backend", "xrender", "--config", "/dev/null"}, env());
        return wait_until([&] { return compositing(); }, 10s);
    }

    bool stop_compositor() {
        compositor->kill_now();
        return wait_until([&] { return !compositing(); }, 10s);
    }

    bool start_beneath() {
        beneath = std::make_unique<Child>(std::vector<std::string>{"wish8.6", script_path}, env());
        return wait_until([&] { return screen->pixel(300, 300) == BENEATH; }, 10s);
    }

    bool start_program() {
        program = std::make_unique<Child>(std::vector<std::string>{HOP_PROGRAM}, env());
        return wait_until([&] { return screen->find(TITLE) && screen->find_sized(22, 22); }, 10s);
    }

    // Picom, the window beneath (unless `beneath` is false), then the program, see-through at its
    // place.
    testing::AssertionResult start_see_through(bool with_beneath = true) {
        if (!start_compositor()) return testing::AssertionFailure() << "picom: " << compositor->err();
        if (with_beneath && !start_beneath()) return testing::AssertionFailure() << "beneath: " << beneath->err();
        if (!start_program()) return testing::AssertionFailure() << "program: " << program->err();
        if (!wait_until([&] { return see_through_at(stage_y()); }, 10s))
            return testing::AssertionFailure() << "not see-through at its place";
        return testing::AssertionSuccess();
    }

    int run(const std::vector<std::string>& argv) { return testsupport::run(argv, env()); }

    // The stage's place on a screen `height` px high (no panel: the whole screen is work area).
    static int stage_y(int height = SCREEN_H) { return height - TASKBAR_HEIGHT - STRIP_HEIGHT; }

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

    int clicks_beneath() const {
        const std::string out = beneath->out();
        int n = 0;
        for (std::size_t at = out.find("click"); at != std::string::npos; at = out.find("click", at + 1)) ++n;
        return n;
    }

    void click(int x, int y) {
        screen->xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        screen->xdotool({"mousedown", "1"});
        std::this_thread::sleep_for(80ms);  // held across a poll of the program
        screen->xdotool({"mouseup", "1"});
    }

    // The stage's rectangle, over the window beneath (x from 120 to 520).
    Shot stage_over_beneath(int y = stage_y()) { return screen->grab(120, y, 400, 150); }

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
    EXPECT_EQ(d.screen->grab(0, 0, SCREEN_W, SCREEN_H).count(KEY), 0);
    // The drawing shows too, in its own colours.
    EXPECT_TRUE(d.shows_ground());

    // A click on the ground band, which is drawn, and one between the drawings both reach the
    // window beneath.
    d.click(300, y + 140);
    EXPECT_TRUE(wait_until([&] { return d.clicks_beneath() == 1; }, 5s)) << d.beneath->out();
    d.click(300, y + 60);
    EXPECT_TRUE(wait_until([&] { return d.clicks_beneath() == 2; }, 5s)) << d.beneath->out();

    // The close button still takes its click.
    auto close = d.screen->find_sized(22, 22);
    ASSERT_TRUE(close);
    d.click(close->x + 11, close->y + 11);
    EXPECT_EQ(d.program->wait_exit(5s), 0);
    EXPECT_EQ(d.program->err(), "");
}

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
    d.click(300, y + 60);
    EXPECT_TRUE(wait_until([&] { return d.clicks_beneath() == 1; }, 5s)) << d.beneath->out();

    ASSERT_TRUE(d.stop_compositor());
    EXPECT_TRUE(wait_until([&] { return d.band_at(y) && d.shows_band(); }, 10s));
    // A click on the band stays there; one on the window beside the band arrives, and only it.
    d.click(300, y + 60);
    d.click(300, y - 20);
    const std::string beside = "click 300 " + std::to_string(y - 20);
    EXPECT_TRUE(wait_until([&] { return d.beneath->out().find(beside) != std::string::npos; }, 5s))
        << d.beneath->out();
    EXPECT_EQ(d.clicks_beneath(), 2) << d.beneath->out();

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
