// The Wayland stage end to end, on a private headless sway without Xwayland: a panel (swaybar)
// reserving 30 px at the bottom, a native window in one colour filling the rest, and the
// program as a layer surface on top. Pictures come from grim, clicks from a virtual pointer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/program.h"
#include "support/sway.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Rgb;
using testsupport::Shot;
using testsupport::Sway;

constexpr int W = 1280;
constexpr int H = 720;
constexpr int PANEL = 30;  // px, swaybar's height
constexpr int STRIP = 150;
constexpr int CLOSE = 22;
const Rgb WINDOW{0x20, 0x60, 0xA0};
const Rgb CLOSE_BG{0x8B, 0x00, 0x00};
const Rgb CLOSE_HOVER{0xCC, 0x33, 0x33};
const Rgb KEY{0xFF, 0x00, 0xFF};
const Rgb PANEL_BG{0x00, 0x00, 0x00};

const char* const PANEL_CONFIG =
    "bar {\n  position bottom\n  height 30\n  mode dock\n  colors {\n    background #000000\n  }\n}\n";

bool have(const char* tool) {
    return testsupport::run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) == 0;
}

class SwayStage : public ::testing::Test {
protected:
    std::unique_ptr<Sway> sway;
    std::unique_ptr<testsupport::Child> window;
    std::unique_ptr<testsupport::Child> program;
    std::string program_path;  // the program, copied where the session's user can run it

    void SetUp() override {
        if (!have("sway") || !have("grim")) GTEST_SKIP() << "sway or grim is not installed";
        if (getuid() != 0) GTEST_SKIP() << "starting sway as another user needs root";
        sway = std::make_unique<Sway>(W, H, PANEL_CONFIG);
        ASSERT_TRUE(sway->ok()) << sway->error;
        program_path = sway->copy_in(testsupport::program_under_test());
        window = sway->start({sway->copy_in(HOP_TEST_CLIENT), "window", "2060A0"});
        ASSERT_TRUE(testsupport::wait_until(
            [&] { return window->out().find("ready") != std::string::npos && pixel(W / 2, H / 2) == WINDOW; }, 10s))
            << "the native window did not show: " << window->out() << window->err() << " centre "
            << testsupport::to_string(pixel(W / 2, H / 2));
    }

    Rgb pixel(int x, int y) const {
        const Shot s = sway->screenshot();
        if (s.width <= x || s.height <= y) return Rgb{-1, -1, -1};
        return s.at(x, y);
    }

    // The "X" box's top-left corner on an output of w x h px with the panel.
    static int close_x(int w) { return w - CLOSE - 6; }
    static int close_y(int h) { return h - PANEL - STRIP + 4; }

    // Whether the "X" whose box starts at buffer px (x, y) of an output scaled by 2 is drawn at
    // twice the size: its letter's anti-aliased edges at buffer px, not pixels doubled by the
    // compositor.
    static bool drawn_at_twice_the_size(const Shot& s, int x, int y) {
        int uneven = 0;
        for (int by = y; by < y + 2 * CLOSE; by += 2)
            for (int bx = x; bx < x + 2 * CLOSE; bx += 2)
                if (!(s.at(bx, by) == s.at(bx + 1, by) && s.at(bx, by) == s.at(bx, by + 1) &&
                      s.at(bx, by) == s.at(bx + 1, by + 1)))
                    ++uneven;
        return uneven > 4;
    }

    // Starts the program and waits for its "X" at its place.
    bool start_program() {
        program = sway->start({program_path});
        return testsupport::wait_until([&] { return pixel(close_x(W) + 1, close_y(H) + 1) == CLOSE_BG; }, 10s);
    }

    // A point on the strip where the window beneath shows, away from the drawing by 4 px.
    std::pair<int, int> empty_spot(const Shot& s) const {
        for (int y = H - PANEL - STRIP + 20; y < H - PANEL - 40; y += 3)
            for (int x = 40; x < W - 80; x += 3) {
                bool clear = true;
                for (int dy = -4; dy <= 4 && clear; ++dy)
                    for (int dx = -4; dx <= 4 && clear; ++dx) clear = s.at(x + dx, y + dy) == WINDOW;
                if (clear) return {x, y};
            }
        return {-1, -1};
    }
};

TEST_F(SwayStage, StandsOnThePanelAndShowsOnlyItsDrawing) {
    ASSERT_TRUE(start_program()) << program->err();
    const Shot s = sway->screenshot();
    ASSERT_EQ(s.width, W);
    const int top = H - PANEL - STRIP;
    // The "X": a 22 px box at the top-right of the strip.
    for (auto [x, y] : {std::pair{0, 0}, {CLOSE - 1, 0}, {0, CLOSE - 1}, {CLOSE - 1, CLOSE - 1}})
        EXPECT_EQ(s.at(close_x(W) + x, close_y(H) + y), CLOSE_BG) << x << "," << y;
    EXPECT_NE(s.at(close_x(W) - 1, close_y(H) + 10), CLOSE_BG);
    // The ground is the strip's lowest row, right on the panel; above the strip the window.
    EXPECT_NE(s.at(W / 2, H - PANEL - 1), WINDOW);
    EXPECT_NE(s.at(W / 2, H - PANEL - 1), PANEL_BG);
    EXPECT_EQ(s.at(W / 2, H - PANEL), PANEL_BG);
    EXPECT_EQ(s.count_in(WINDOW, 0, top - 1, W, top), W) << "the row above the strip";
    // Between the acts the window beneath shows; nowhere a key colour.
    const int beneath = s.count_in(WINDOW, 0, top, W, H - PANEL);
    EXPECT_GT(beneath, W * STRIP / 2) << "of " << W * STRIP << " strip pixels";
    EXPECT_EQ(s.count(KEY), 0);
    EXPECT_TRUE(program->running());
}

TEST_F(SwayStage, ClicksOnEmptyPartsReachTheWindowAndTheXQuits) {
    ASSERT_TRUE(start_program()) << program->err();
    const auto [x, y] = empty_spot(sway->screenshot());
    ASSERT_GE(x, 0) << "no empty spot on the strip";
    EXPECT_EQ(sway->click(x, y), 0);
    EXPECT_TRUE(testsupport::wait_until([&] { return window->out().find("click") != std::string::npos; }, 5s))
        << "the window beneath got no click at " << x << "," << y;
    EXPECT_TRUE(program->running());
    // Over the "X" it lights up; a click there ends the program.
    auto pointer = sway->hover(close_x(W) + 11, close_y(H) + 11);
    EXPECT_TRUE(testsupport::wait_until([&] { return pixel(close_x(W) + 1, close_y(H) + 1) == CLOSE_HOVER; }, 3s));
    pointer->wait_exit(5s);
    EXPECT_TRUE(testsupport::wait_until([&] { return pixel(close_x(W) + 1, close_y(H) + 1) == CLOSE_BG; }, 3s))
        << "the pointer has gone";
    EXPECT_EQ(sway->click(close_x(W) + 11, close_y(H) + 11), 0);
    EXPECT_EQ(program->wait_exit(5s), 0) << program->err();
    EXPECT_EQ(window->out().find("click", window->out().find("click") + 1), std::string::npos)
        << "the click on the X went through: " << window->out();
}

// The stage takes no keyboard focus: typed keys go on to the focused window.
TEST_F(SwayStage, KeysGoToTheFocusedWindow) {
    if (!have("wtype")) GTEST_SKIP() << "wtype is not installed";
    ASSERT_TRUE(start_program()) << program->err();
    // wtype's keyboard is new to the seat: the window asks for it before the keys come.
    EXPECT_EQ(sway->run({"wtype", "-s", "300", "hop"}), 0);
    EXPECT_TRUE(testsupport::wait_until([&] { return window->out().find("key") != std::string::npos; }, 5s))
        << window->out();
    EXPECT_TRUE(program->running());
}

TEST_F(SwayStage, AFullScreenWindowCoversTheStrip) {
    ASSERT_TRUE(start_program()) << program->err();
    ASSERT_EQ(sway->swaymsg({"[app_id=hop-window]", "fullscreen", "enable"}), 0);
    EXPECT_TRUE(testsupport::wait_until(
        [&] {
            const Shot s = sway->screenshot();
            return s.width == W && s.count(WINDOW) == W * H;
        },
        5s));
    ASSERT_EQ(sway->swaymsg({"[app_id=hop-window]", "fullscreen", "disable"}), 0);
    EXPECT_TRUE(testsupport::wait_until([&] { return pixel(close_x(W) + 1, close_y(H) + 1) == CLOSE_BG; }, 5s));
    EXPECT_TRUE(program->running());
}

TEST_F(SwayStage, AnOutputResizeLaysTheShowOutAgain) {
    ASSERT_TRUE(start_program()) << program->err();
    ASSERT_TRUE(sway->set_resolution(1024, 768));
    EXPECT_TRUE(testsupport::wait_until(
        [&] {
            const Shot s = sway->screenshot();
            return s.width == 1024 && s.at(close_x(1024) + 1, close_y(768) + 1) == CLOSE_BG &&
                   s.at(1023, 768 - PANEL - 1) != WINDOW;
        },
        5s));
    EXPECT_TRUE(program->running());
}

TEST_F(SwayStage, OneInstanceAndALostCompositorEndsWithOneLine) {
    ASSERT_TRUE(start_program()) << program->err();
    auto second = sway->start({program_path});
    EXPECT_EQ(second->wait_exit(5s), 0);
    EXPECT_NE(second->err().find("hoplarkette: Hoplarkette is already running"), std::string::npos) << second->err();
    sway->kill_now();
    EXPECT_EQ(program->wait_exit(5s), 1);
    const std::string err = program->err();
    const std::string line = "hoplarkette: lost the connection to the Wayland compositor\n";
    EXPECT_TRUE(err.size() >= line.size() && err.compare(err.size() - line.size(), line.size(), line) == 0) << err;
}

TEST_F(SwayStage, ADoubledOutputGetsAPictureOfTwiceTheSize) {
    ASSERT_EQ(sway->swaymsg({"output", Sway::OUTPUT, "scale", "2"}), 0);
    // The output is 640 x 360 surface px now, 1280 x 720 buffer px.
    const int lw = W / 2, lh = H / 2;
    program = sway->start({program_path});
    const int x = 2 * close_x(lw), y = 2 * close_y(lh);
    ASSERT_TRUE(testsupport::wait_until([&] { return pixel(x + 1, y + 1) == CLOSE_BG; }, 10s)) << program->err();
    const Shot s = sway->screenshot();
    EXPECT_EQ(s.at(x + 2 * CLOSE - 1, y + 2 * CLOSE - 1), CLOSE_BG);
    EXPECT_NE(s.at(x - 1, y + 10), CLOSE_BG);
    EXPECT_TRUE(drawn_at_twice_the_size(s, x, y)) << "the X looks stretched";
}

// A scale set while the program runs is followed: the show is laid out for the new logical size
// and drawn at twice the size (not stretched by the compositor), the "X" at its new place.
TEST_F(SwayStage, AScaleChangeWhileRunningIsFollowed) {
    ASSERT_TRUE(start_program()) << program->err();
    ASSERT_EQ(sway->swaymsg({"output", Sway::OUTPUT, "scale", "2"}), 0);
    const int x = 2 * close_x(W / 2), y = 2 * close_y(H / 2);
    EXPECT_TRUE(testsupport::wait_until(
        [&] {
            const Shot s = sway->screenshot();
            return s.at(x + 1, y + 1) == CLOSE_BG && s.at(x + 2 * CLOSE - 2, y + 2 * CLOSE - 2) == CLOSE_BG &&
                   drawn_at_twice_the_size(s, x, y);
        },
        10s))
        << program->err();
    EXPECT_TRUE(program->running()) << program->err();
}

}  // namespace
