// The Wayland stage at a fractional scale: a private headless KWin whose output is 1200x720
// device px at 1.5 device px per logical px (800x480 logical), a maximized native window in one
// colour beneath everything, and the program as a layer surface on top. KWin has no panel here:
// the strip stands on the output's bottom edge. Pictures of the output come in device px (from
// KWin's screenshot interface, or its window when KWin runs nested: see support/kwin.h), clicks
// from its fake-input protocol; every check waits with a deadline. Last, a KWin of two outputs,
// one of which goes while the program runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "support/kwin.h"
#include "support/program.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::KWin;
using testsupport::Rgb;
using testsupport::Shot;
using testsupport::to_string;
using testsupport::wait_until;

constexpr int W = 1200, H = 720;  // device px, the output
constexpr double SCALE = 1.5;     // device px per logical px

// Logical px of the stage in device px, where they fall on whole device px.
constexpr int device(int logical) { return static_cast<int>(logical * SCALE); }

constexpr int STRIP = device(150);                    // = 225 px, the strip's height
constexpr int STRIP_TOP = H - STRIP;                  // = 495, the strip's top row
constexpr int CLOSE = device(22);                     // = 33 px, the "X" is square
constexpr int CLOSE_X = W - device(22 + 6);           // = 1158, its left edge 6 logical px from the right
constexpr int CLOSE_Y = STRIP_TOP + device(4);        // = 501, its top edge 4 logical px below the strip's
constexpr int GROUND_EDGE = STRIP_TOP + 202;          // = 697, the row the ground's top (135 logical = 202.5 px) cuts
constexpr int GROUND_BODY = STRIP_TOP + device(138);  // = 702, the first row of the ground's body

const Rgb WINDOW{0x20, 0x60, 0xA0};       // the native window beneath
const Rgb CLOSE_BG{0x8B, 0x00, 0x00};     // the "X"'s square
const Rgb CLOSE_HOVER{0xCC, 0x33, 0x33};  // and while the pointer is over it
const Rgb LETTER{0xFF, 0xD7, 0x00};       // its letter
const Rgb GROUND_TOP{0x7A, 0x4E, 0x2D};   // the ground's top edge, 3 logical px
const Rgb GROUND{0x5C, 0x3A, 0x1E};       // the ground's body, the strip's bottom 12 logical px

bool have(const char* tool) {
    return testsupport::run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) == 0;
}

// Pixels of colour `c` on the border, one px wide, of the box from (x1, y1) to (x2, y2)
// (exclusive).
int count_on_border(const Shot& s, const Rgb& c, int x1, int y1, int x2, int y2) {
    return s.count_in(c, x1, y1, x2, y2) - s.count_in(c, x1 + 1, y1 + 1, x2 - 1, y2 - 1);
}

class KWinStage : public ::testing::Test {
protected:
    static inline std::unique_ptr<KWin> kwin;
    std::unique_ptr<Child> window;
    std::unique_ptr<Child> program;
    Shot shot;  // the last screenshot

    static void SetUpTestSuite() {
        if (getuid() != 0 || !have("kwin_wayland") || !have("dbus-daemon")) return;
        kwin = std::make_unique<KWin>(W, H, SCALE);
    }
    static void TearDownTestSuite() { kwin.reset(); }

    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "the headless KWin runs as root here";
        if (!kwin) GTEST_SKIP() << "kwin_wayland or dbus-daemon is not installed";
        ASSERT_TRUE(kwin->ok()) << kwin->error;
        // The window fills the output; the last test's strip has gone once it shows whole.
        window = kwin->start({HOP_TEST_CLIENT, "window", "2060A0", "maximized"});
        ASSERT_TRUE(shows([](const Shot& s) { return s.count(WINDOW) == W * H; }))
            << "the native window does not fill the output: " << shot.count(WINDOW) << " of " << W * H << " px; "
            << window->out() << window->err();
    }

    void TearDown() override {
        // The last picture of a failed test is kept for a look.
        if (HasFailure() && kwin)
            kwin->keep_last_shot(std::string(HOP_SHOTS) + "/" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
        if (program) program->kill_now();
        if (window) window->kill_now();
        // The next test's output is at the suite's scale again.
        std::string why;
        if (kwin && kwin->scale != SCALE) {
            EXPECT_TRUE(kwin->set_scale(SCALE, &why)) << why;
        }
        // The next test's strip starts with the pointer away from it.
        if (kwin && kwin->has_pointer()) kwin->move(W / 2, H / 4);
    }

    // Takes screenshots until `cond` holds of one, for up to `limit`.
    bool shows(const std::function<bool(const Shot&)>& cond, std::chrono::seconds limit = 10s) {
        return wait_until(
            [&] {
                shot = kwin->screenshot();
                return shot.width == W && shot.height == H && cond(shot);
            },
            limit);
    }

    // Starts the program and waits until its strip shows: ground along the bottom row and the
    // "X"'s red at the right end of the strip (wherever exactly it is).
    bool start_program() {
        program = kwin->start({testsupport::program_under_test()});
        return shows([](const Shot& s) {
            return s.count_in(GROUND, 0, H - 1, W, H) > W / 2 &&
                   s.count_in(CLOSE_BG, W - 3 * CLOSE, STRIP_TOP, W, STRIP_TOP + 3 * CLOSE) > CLOSE * CLOSE / 2;
        });
    }
    std::string program_says() const { return program->err() + kwin->log(); }

    // A point on the strip where the window beneath shows, away from the drawing by 4 px.
    std::pair<int, int> empty_spot(const Shot& s) const {
        for (int y = STRIP_TOP + 30; y < GROUND_EDGE - 30; y += 3)
            for (int x = 60; x < W - 120; x += 3)
                if (s.count_in(WINDOW, x - 4, y - 4, x + 5, y + 5) == 81) return {x, y};
        return {-1, -1};
    }
};

// The strip is 150 logical px high at the bottom of the output: 225 device px, its ground along
// the bottom rows from edge to edge, and nothing of it above.
TEST_F(KWinStage, StandsOnTheBottomEdge225DevicePxHigh) {
    ASSERT_TRUE(start_program()) << program_says();
    EXPECT_EQ(shot.count_in(WINDOW, 0, 0, W, STRIP_TOP), W * STRIP_TOP) << "drawn above the strip's top row";
    for (int row : {GROUND_BODY, H - 1}) {
        EXPECT_GT(shot.count_in(GROUND, 0, row, W, row + 1), W * 3 / 4) << "ground in row " << row;
        EXPECT_EQ(shot.at(0, row), GROUND) << "row " << row;
        EXPECT_EQ(shot.at(W - 1, row), GROUND) << "row " << row;
    }
    // The strip's top is where the "X", 4 logical px below it, begins.
    EXPECT_EQ(shot.at(CLOSE_X, CLOSE_Y), CLOSE_BG);
    EXPECT_NE(shot.at(CLOSE_X, CLOSE_Y - 1), CLOSE_BG);
    EXPECT_TRUE(program->running()) << program->err();
}

// The "X" covers 33 x 33 device px in its colour with edges on whole px: its outermost px all
// dark red, the px around it all the window's, the gold letter inside.
TEST_F(KWinStage, TheXIs33DevicePxSquareWithCrispEdges) {
    ASSERT_TRUE(start_program()) << program_says();
    EXPECT_EQ(count_on_border(shot, CLOSE_BG, CLOSE_X, CLOSE_Y, CLOSE_X + CLOSE, CLOSE_Y + CLOSE), 4 * (CLOSE - 1))
        << "the X's outermost px";
    EXPECT_EQ(count_on_border(shot, WINDOW, CLOSE_X - 1, CLOSE_Y - 1, CLOSE_X + CLOSE + 1, CLOSE_Y + CLOSE + 1),
              4 * (CLOSE + 1))
        << "the px around the X; at its corners " << to_string(shot.at(CLOSE_X - 1, CLOSE_Y - 1)) << " "
        << to_string(shot.at(CLOSE_X + CLOSE, CLOSE_Y + CLOSE));
    EXPECT_GT(shot.count_in(LETTER, CLOSE_X, CLOSE_Y, CLOSE_X + CLOSE, CLOSE_Y + CLOSE), 0) << "no letter";
}

// Shapes are drawn without anti-aliasing, and at the output's own device px: an edge that falls
// between two device px fills or leaves whole px. The ground's top edge at 135 logical px cuts
// device row 697 in half; drawn there, each px of that row is the ground's or the window's. A
// picture of twice the size that KWin scales down by 0.75 blends that row instead.
TEST_F(KWinStage, ShapesFillWholeDevicePxAtTheFractionalScale) {
    ASSERT_TRUE(start_program()) << program_says();
    int edge = 0, blended = 0;  // columns with the plain ground edge; of them, those with a mixed px
    std::string example;        // the first mixed px
    for (int x = 0; x < W; ++x) {
        const Rgb cut = shot.at(x, GROUND_EDGE);
        if (shot.at(x, GROUND_EDGE - 1) != WINDOW || shot.at(x, GROUND_EDGE + 1) != GROUND_TOP) continue;
        ++edge;
        if (cut == WINDOW || cut == GROUND_TOP) continue;
        if (++blended == 1) example = to_string(cut) + " at x " + std::to_string(x);
    }
    EXPECT_GT(edge, W / 2) << "the ground's top edge is not at row " << GROUND_EDGE;
    // A few px of the acts standing on the ground may meet that row; a scaled picture mixes
    // nearly all of it.
    EXPECT_LE(blended, edge / 50) << "of " << edge << " px of row " << GROUND_EDGE << " on the ground's edge, "
                                  << "between the window's " << to_string(WINDOW) << " and the ground's "
                                  << to_string(GROUND_TOP) << "; the first " << example;
}

// A click on an empty spot of the strip, or just beside the "X", reaches the window beneath;
// over the "X" it lights up, and a click on it ends the program. (KWin looks for the surface
// under the pointer at whole logical px: a click on the X's last device px column or row, at
// 793.67 logical px, reaches no client at all.)
TEST_F(KWinStage, ClicksGoThroughButTheXEndsTheProgram) {
    ASSERT_TRUE(kwin->pointer_error.empty()) << kwin->pointer_error;
    if (!kwin->has_pointer()) GTEST_SKIP() << "built without KWin's fake-input protocol";
    ASSERT_TRUE(start_program()) << program_says();
    const auto [x, y] = empty_spot(shot);
    ASSERT_GE(x, 0) << "no empty spot on the strip";
    const auto window_clicks = [&] {
        const std::string out = window->out();
        int n = 0;
        for (auto at = out.find("click"); at != std::string::npos; at = out.find("click", at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(kwin->click(x, y));
    EXPECT_TRUE(wait_until([&] { return window_clicks() == 1; }, 5s))
        << "at " << x << "," << y << ": " << window->out();
    // 3 device px right of the X: 2.33 logical px past its edge, within it were its 33 device px
    // taken for logical px.
    ASSERT_TRUE(kwin->click(CLOSE_X + CLOSE + 3, CLOSE_Y + CLOSE / 2));
    EXPECT_TRUE(wait_until([&] { return window_clicks() == 2; }, 5s)) << "beside the X: " << window->out();
    EXPECT_TRUE(program->running()) << program->err();

    ASSERT_TRUE(kwin->move(CLOSE_X + CLOSE / 2, CLOSE_Y + CLOSE / 2));
    EXPECT_TRUE(shows([](const Shot& s) { return s.at(CLOSE_X + 1, CLOSE_Y + 1) == CLOSE_HOVER; }, 5s))
        << "the X does not light up under the pointer: " << to_string(shot.at(CLOSE_X + 1, CLOSE_Y + 1));
    // Near its top-left corner: 1.67 logical px into it each way.
    ASSERT_TRUE(kwin->click(CLOSE_X + 2, CLOSE_Y + 2));
    EXPECT_EQ(program->wait_exit(5s), 0) << program->err();
    EXPECT_EQ(window_clicks(), 2) << "the click on the X went through: " << window->out();
}

// The output's scale set to 2 while the program runs (800x480 logical px become 600x360): the
// strip is drawn afresh at the new scale, not its old picture stretched by KWin. It is then 300
// device px high with a 44 px "X", and the ground's top edge (135 logical px) falls between two
// whole rows. The old picture stretched by 4/3 would blend the rows along that edge.
TEST_F(KWinStage, AScaleSetWhileItRunsIsDrawnAtThatScale) {
    if (!KWin::can_rescale()) GTEST_SKIP() << "built without KWin's output configuration protocol";
    ASSERT_TRUE(start_program()) << program_says();
    std::string why;
    ASSERT_TRUE(kwin->set_scale(2.0, &why)) << why;
    constexpr int top = H - 300, close = 44, close_x = W - 2 * (22 + 6), close_y = top + 2 * 4;
    constexpr int edge = top + 2 * 135;  // the ground's top row
    const auto x_drawn = [&](const Shot& s) {
        return count_on_border(s, CLOSE_BG, close_x, close_y, close_x + close, close_y + close) == 4 * (close - 1) &&
               count_on_border(s, CLOSE_BG, close_x - 1, close_y - 1, close_x + close + 1, close_y + close + 1) == 0;
    };
    EXPECT_TRUE(shows(x_drawn)) << "no 44 px X at " << close_x << "," << close_y << ": "
                                << to_string(shot.at(close_x, close_y)) << " "
                                << to_string(shot.at(close_x + close - 1, close_y + close - 1));
    EXPECT_EQ(shot.count_in(WINDOW, 0, 0, W, top), W * top) << "drawn above the strip's top row";
    int sharp = 0;  // columns where the window beneath meets the ground's top edge on whole rows
    for (int x = 0; x < W; ++x)
        if (shot.at(x, edge - 1) == WINDOW && shot.at(x, edge) == GROUND_TOP) ++sharp;
    EXPECT_GT(sharp, W / 2) << "rows " << edge - 1 << " and " << edge
                            << " at x 600: " << to_string(shot.at(600, edge - 1)) << " "
                            << to_string(shot.at(600, edge));
    EXPECT_TRUE(program->running()) << program->err();
}

// The layer stage outlives its output: a private headless KWin with two virtual outputs of
// 1280x720 device px, the first at scale 1 and the second at 2 (640x360 logical px). The program
// starts on the first; that output disabled, the compositor closes the strip's surface and the
// program makes a new one, which KWin puts on the second output at its width and scale; the
// first output enabled again, there is still one strip and one program. Pictures come per
// output.
constexpr int OW = 1280, OH = 720;  // device px, each output
constexpr int FIRST = 0, SECOND = 1;  // the outputs, in KWin's order

// Whether `s` shows a strip `scale` x 150 px high on its bottom edge: the ground along the whole
// bottom row and the "X" of `scale` x 22 px at the right end of the strip.
bool strip_shows(const Shot& s, double scale) {
    if (s.width != OW || s.height != OH) return false;
    const int top = OH - static_cast<int>(150 * scale), close = static_cast<int>(22 * scale);
    return s.count_in(GROUND, 0, OH - 1, OW, OH) > OW * 9 / 10 &&
           s.count_in(CLOSE_BG, OW - 3 * close, top, OW, top + 3 * close) > close * close / 2 &&
           s.count_in(GROUND, 0, 0, OW, top) == 0;
}

bool no_strip(const Shot& s) { return s.width == OW && s.height == OH && s.count(GROUND) == 0; }

TEST(KWinOutputs, TheStripMovesToTheOutputLeftAndStaysOneProgram) {
    if (getuid() != 0) GTEST_SKIP() << "the headless KWin runs as root here";
    if (!have("kwin_wayland") || !have("dbus-daemon")) GTEST_SKIP() << "kwin_wayland or dbus-daemon is not installed";
    if (!KWin::can_rescale()) GTEST_SKIP() << "built without KWin's output configuration protocol";
    KWin kwin(OW, OH, 1.0, 2);
    ASSERT_TRUE(kwin.ok()) << kwin.error;
    std::string why;
    ASSERT_TRUE(kwin.set_output(1, true, 2.0, &why)) << why;

    Shot shot;
    const auto shows = [&](int output, const std::function<bool(const Shot&)>& cond) {
        return wait_until([&] { return cond(shot = kwin.screenshot(output)); }, 10s);
    };
    std::unique_ptr<Child> program = kwin.start({testsupport::program_under_test()});
    ASSERT_TRUE(shows(FIRST, [](const Shot& s) { return strip_shows(s, 1.0); }))
        << "no strip on output " << FIRST << " (" << shot.width << "x" << shot.height << "): " << program->err()
        << kwin.log();
    ASSERT_TRUE(shows(SECOND, no_strip)) << "a strip on output " << SECOND << " too";

    const auto disabled = std::chrono::steady_clock::now();
    ASSERT_TRUE(kwin.set_output(0, false, 1.0, &why)) << why;
    EXPECT_TRUE(shows(SECOND, [](const Shot& s) { return strip_shows(s, 2.0); }))
        << "no strip 300 px high on output " << SECOND << ": " << program->err();
    const auto moved = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - disabled);
    ::testing::Test::RecordProperty("moved_ms", static_cast<int>(moved.count()));
    ASSERT_TRUE(program->running()) << program->err();
    Child second({testsupport::program_under_test()}, kwin.session_env());
    EXPECT_EQ(second.wait_exit(10s), 0);
    EXPECT_EQ(second.err(), "hoplarkette: Hoplarkette is already running\n");

    ASSERT_TRUE(kwin.set_output(0, true, 1.0, &why)) << why;
    EXPECT_TRUE(shows(FIRST, [](const Shot& s) { return s.width == OW; })) << "output " << FIRST << " did not come back";
    // Still one strip, on the second output, drawn by the same program.
    EXPECT_TRUE(shows(SECOND, [](const Shot& s) { return strip_shows(s, 2.0); }));
    EXPECT_FALSE(wait_until([&] { return !no_strip(kwin.screenshot(FIRST)); }, 1s)) << "a second strip";
    EXPECT_TRUE(program->running()) << program->err();
    program->kill_now();
}

}  // namespace
