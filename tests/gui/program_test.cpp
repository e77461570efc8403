// The real program on a private Xvfb screen, driven by real XTEST input (xdotool) and read back
// from the screen's pixels and window geometry. Every check waits for its condition with a
// deadline, never on a fixed sleep.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <tuple>

#include "app/hoplarkette.h"
#include "support/lettering.h"
#include "support/session.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::lettering_columns;
using testsupport::Session;
using testsupport::TITLE;
using testsupport::rgb;
using testsupport::Rgb;
using testsupport::Shot;
using testsupport::wait_until;
using testsupport::XScreen;
using testsupport::Xvfb;

namespace {

TEST(Program, StartsWithItsLinesAndPlacesStageAndCloseButton) {
    Session s(800, 600);
    ASSERT_TRUE(s.started()) << s.program->err();
    auto stage = s.screen->find(TITLE);
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->x, 0);
    EXPECT_EQ(stage->y, 370);
    EXPECT_EQ(stage->width, 800);
    EXPECT_EQ(stage->height, 150);
    EXPECT_TRUE(stage->override_redirect);

    auto close = s.screen->find_sized(22, 22);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->x, 772);
    EXPECT_EQ(close->y, 374);
    EXPECT_TRUE(close->override_redirect);
    // Visible above the stage: its dark red shows at its corner, not the stage's picture.
    EXPECT_TRUE(wait_until([&] { return s.screen->pixel(773, 375) == rgb("#8B0000"); }, 5s));

    EXPECT_EQ(s.program->out(), startup_lines(false));
    EXPECT_EQ(s.program->err(), "");
    EXPECT_EQ(s.quit_with_shortcut(), 0);
}

// The desktop's scale comes from Xft.dpi, never from the server's millimetres: at Xft.dpi 144
// the strip is 150 logical px of 1.5 device px and so is the "X"; on a server that reports
// 192 dpi without Xft.dpi nothing grows; an Xft.dpi merged while the program runs is followed.
// Each time the title keeps its proportion to its banner: its lettering lies inside the
// banner's frame and spans most of the cloth.
TEST(Program, TheStripAndItsWordsFollowXftDpiAndNeverTheServersDpi) {
    struct Case {
        const char* what;
        std::vector<std::string> server;  // Xvfb's options
        std::string resources;            // merged with xrdb before the program starts
        double scale;
        std::string later;                // merged once the program runs, when not empty
        double later_scale;
    };
    const Case cases[] = {
        {"Xft.dpi 144", {}, "Xft.dpi: 144\n", 1.5, "", 0},
        {"a 192 dpi server without Xft.dpi", {"-dpi", "192"}, "", 1.0, "", 0},
        {"Xft.dpi 192 merged while it runs", {}, "", 1.0, "Xft.dpi: 192\n", 2.0},
    };
    constexpr int W = 800, H = 600, BELOW = 80;  // screen; logical px left free below the stage
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Xvfb xvfb(W, H, "", c.server);
        ASSERT_TRUE(xvfb.ok());
        const std::string display = "DISPLAY=" + xvfb.display();
        const auto merge = [&](const std::string& resources) {
            return testsupport::run({"sh", "-c", "printf '%s' \"$0\" | xrdb -nocpp -merge", resources}, {display});
        };
        if (!c.resources.empty()) {
            ASSERT_EQ(merge(c.resources), 0);
        }
        XScreen screen(xvfb.display());
        Child program({HOP_PROGRAM}, {display});

        const auto stands_at = [&](double scale) {
            SCOPED_TRACE("scale " + std::to_string(scale));
            const auto px = [&](double logical) { return static_cast<int>(std::lround(logical * scale)); };
            const int height = px(150), close_size = px(22), top = H - px(BELOW) - height;
            const auto placed = [&] {
                const auto stage = screen.find(TITLE);
                const auto close = screen.find_sized(close_size, close_size);
                return stage && close && stage->y == top && stage->width == W && stage->height == height &&
                       close->x == W - close_size - px(6) && close->y == top + px(4);
            };
            ASSERT_TRUE(wait_until(placed, 10s)) << program.err();

            // The banner: 7 logical px a character and 24 more, 18 high, centred at (W / 2 / s, 24).
            const double centre = W / 2.0, half_w = (7.0 * 15 + 24) / 2 * scale;
            const int left = static_cast<int>(std::lround(centre - half_w));
            const int right = static_cast<int>(std::lround(centre + half_w));
            ASSERT_TRUE(wait_until([&] { return screen.pixel(left + px(5), top + px(20)) == rgb("#8B0000"); }, 5s))
                << "banner cloth";
            int first = -1, last = -1;
            wait_until([&] {
                Shot strip = screen.grab(0, top, W, height);
                strip.y0 = 0;
                std::tie(first, last) = lettering_columns(strip, left, right, px(24), px(3), px(2));
                return first > left + px(2) && last < right - px(2) && last - first > px(0.8 * 7 * 15);
            }, 5s);
            EXPECT_GT(first, left + px(2)) << "the lettering starts inside the frame";
            EXPECT_LT(last, right - px(2)) << "the lettering ends inside the frame";
            EXPECT_GT(last - first, px(0.8 * 7 * 15)) << "the lettering keeps its size to the banner's";
        };
        stands_at(c.scale);
        if (!c.later.empty()) {
            ASSERT_EQ(merge(c.later), 0);
            stands_at(c.later_scale);
        }
        screen.xdotool({"keydown", "ctrl+shift+q"});
        EXPECT_EQ(program.wait_exit(5s), 0);
        screen.xdotool({"keyup", "ctrl+shift+q"});
    }
}

TEST(Program, PressOnTheCloseButtonQuits) {
    Session s(800, 600);
    ASSERT_TRUE(s.started());
    s.screen->xdotool({"mousemove", "783", "385"});
    // Hovering lights the button.
    EXPECT_TRUE(wait_until([&] { return s.screen->pixel(773, 375) == rgb("#CC3333"); }, 5s));
    s.screen->xdotool({"mousedown", "1"});
    EXPECT_EQ(s.program->wait_exit(5s), 0);
    s.screen->xdotool({"mouseup", "1"});
    EXPECT_FALSE(s.screen->find(TITLE));
}

TEST(Program, CtrlQAloneDoesNotQuitButCtrlShiftQDoes) {
    Session s(800, 600);
    ASSERT_TRUE(s.started());
    s.hold_keys("ctrl+q", 600);  // across at least two polls of the shortcut
    EXPECT_TRUE(s.program->running());
    EXPECT_EQ(s.quit_with_shortcut(), 0);
}

TEST(Program, WithoutADisplayItSaysSoAndExitsWithOne) {
    struct Case {
        std::string env;
        const char* says;
    };
    const Case cases[] = {{"DISPLAY", "no display"}, {"DISPLAY=:987", "couldn't connect to display"}};
    for (const auto& c : cases) {
        Child program({HOP_PROGRAM}, {c.env});
        EXPECT_EQ(program.wait_exit(10s), 1) << c.env;
        std::string err = program.err();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(Program, SceneryStandsWhereItBelongs) {
    Session s(700, 600);
    ASSERT_TRUE(s.started());
    // Pixels of the first frame: ground, a pennant, a tent stripe, banner cloth, meter.
    struct Probe {
        int x, y;
        const char* colour;
        const char* what;
    };
    const Probe probes[] = {
        {300, 136, "#7A4E2D", "top edge of the ground"}, {300, 146, "#5C3A1E", "ground body"},
        {35, 10, "#E63946", "first pennant"},
        {630, 144, "#2A1A08", "meter trough"},            {630, 139, "#5A3A15", "meter frame"},
        {69, 7, "#CC2222", "tent cloth"},
    };
    ASSERT_TRUE(wait_until([&] { return s.stage_pixel(630, 144) == rgb("#2A1A08"); }, 5s));
    for (const auto& p : probes)
        EXPECT_EQ(to_string(s.stage_pixel(p.x, p.y)), to_string(rgb(p.colour))) << p.what;
    Shot strip = s.stage_shot(700);
    EXPECT_GT(strip.count_in(rgb("#F0E8D0"), 14, 0, 100, 30), 5) << "stripes of the first tent";
    EXPECT_GT(strip.count_in(rgb("#8B0000"), 286, 16, 414, 33), 500) << "banner cloth";
    EXPECT_GT(strip.count_in(rgb("#6B4226"), 38, 95, 43, 134), 20) << "tightrope's left post";
    EXPECT_GT(strip.count_in(rgb("#4A4A4A"), 320, 90, 400, 135), 20) << "cannon barrel";
    EXPECT_GT(strip.count_in(rgb("#6B4226"), 180, 65, 310, 75), 50) << "trapeze beam";
    EXPECT_GT(strip.count_in(rgb("#C8A86E"), 404, 119, 437, 140), 20) << "landing net";
    EXPECT_GT(strip.count_in(rgb("#6B4226"), 460, 125, 500, 135), 20) << "weight-lifting platform";
    EXPECT_GT(strip.count_in(rgb("#8B0000"), 540, 60, 650, 135), 4) << "unicycle saddle";
    EXPECT_EQ(s.quit_with_shortcut(), 0);
}

TEST(Program, ActivityFillsTheMeterAndRestDrainsIt) {
    Session s(700, 600);
    ASSERT_TRUE(s.started());
    // A storm of real cursor jumps fills the meter to a nearly full red bar.
    s.storm(60, 700, 600);
    EXPECT_TRUE(wait_until([&] { return s.stage_pixel(590 + 70, 144) == rgb("#FF4444"); }, 5s));
    // Sparkles appear over the stage at full energy (their pale colours are nowhere else).
    EXPECT_TRUE(wait_until(
        [&] {
            Shot strip = s.stage_shot(700);
            return strip.count(rgb("#FFF8DC")) + strip.count(rgb("#FFFACD")) > 0;
        },
        5s));
    // At rest it drains back to yellow within several seconds.
    EXPECT_TRUE(wait_until([&] { return s.stage_pixel(595, 144) == rgb("#FFBB00"); }, 20s));
    EXPECT_EQ(s.quit_with_shortcut(), 0);
}

// The x centre of the pixels of one colour inside a box of the stage, or -1 when there are none.
double centre_x(const Shot& shot, const Rgb& colour, int x1, int y1, int x2, int y2) {
    double sum = 0;
    int n = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (shot.at(x, y) == colour) {
                sum += x;
                ++n;
            }
    return n ? sum / n : -1;
}

TEST(Program, AtFullEnergyTheUnicyclistRidesAndTheCannonFires) {
    Session s(700, 600);
    ASSERT_TRUE(s.started());
    s.storm(40, 700, 600);
    const Rgb saddle = rgb("#8B0000");
    double before = centre_x(s.stage_shot(700), saddle, 530, 60, 660, 135);
    ASSERT_GT(before, 0);
    EXPECT_TRUE(wait_until([&] { return std::abs(centre_x(s.stage_shot(700), saddle, 530, 60, 660, 135) - before) > 5; },
                           5s))
        << "the rider moves along the track";
    // The muzzle flash's bright core shows once the loaded flea is fired.
    EXPECT_TRUE(wait_until([&] { return s.stage_shot(700).count_in(rgb("#FFDD44"), 320, 0, 460, 135) > 0; }, 15s))
        << "muzzle flash";
    EXPECT_EQ(s.quit_with_shortcut(), 0);
}

TEST(Program, AClickFlashesTheGroundAndKeysBurst) {
    Session s(700, 600);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(wait_until([&] { return s.stage_pixel(300, 146) == rgb("#5C3A1E"); }, 5s));
    s.click_at(100, 100);  // on the desktop, far from the stage
    EXPECT_TRUE(wait_until([&] { return s.stage_pixel(300, 146) != rgb("#5C3A1E"); }, 3s)) << "ground flash";
    Shot after_click = s.stage_shot(700);
    EXPECT_GT(after_click.count(rgb("#FFAA00")), 0) << "orange ring or burst";
    EXPECT_GT(after_click.count(rgb("#FFDD00")), 0) << "shouted word";
    // The click loads the cannon; it fires as soon as the click's energy has risen past its mark.
    EXPECT_TRUE(wait_until([&] { return s.stage_shot(700).count_in(rgb("#FFDD44"), 320, 0, 460, 135) > 0; }, 5s))
        << "muzzle flash after the click";

    ASSERT_TRUE(wait_until([&] { return s.stage_pixel(300, 146) == rgb("#5C3A1E"); }, 5s));
    s.hold_keys("a");
    EXPECT_TRUE(wait_until([&] { return s.stage_shot(700).count(rgb("#FFFFAA")) > 0; }, 3s)) << "pale key burst";

    // A fast sweep lights the banner's glow frame.
    s.storm(4, 700, 600);
    EXPECT_TRUE(wait_until([&] { return s.stage_shot(700).count_in(rgb("#FFE47A"), 250, 0, 450, 45) > 0; }, 3s));

    EXPECT_EQ(s.program->err(), "");
    EXPECT_EQ(s.program->out(), startup_lines(false));
    EXPECT_EQ(s.quit_with_shortcut(), 0);
}

}  // namespace
