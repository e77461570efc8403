// The real program in hostile surroundings: an X server that dies under it, and screens far
// from the usual size. Every wait has a deadline; nothing sleeps for a fixed time.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/session.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::Session;
using testsupport::TITLE;
using testsupport::wait_until;
using testsupport::XScreen;
using testsupport::Xvfb;

namespace {

constexpr int STAGE_H = 150;  // px
constexpr int BELOW = 80;     // px left free under the stage on this system

TEST(DisplayLoss, TheProgramEndsAtOnceWithOneLineAndStatusOne) {
    // SIGKILL: the connection breaks mid-stream; SIGTERM: the server closes it in good order.
    for (int signal : {SIGKILL, SIGTERM}) {
        Session r(640, 400);
        ASSERT_TRUE(r.started()) << r.program->err();
        // Some input first, so the frame loop and both connections are busy.
        r.screen->xdotool({"mousemove", "10", "10", "sleep", "0.05", "mousemove", "600", "300", "sleep", "0.05"});
        ASSERT_TRUE(r.program->running());
        r.screen.reset();  // this test's own connection must not outlive the server either

        if (signal == SIGKILL)
            r.xvfb.kill_now();
        else
            ::kill(r.xvfb.pid(), SIGTERM);
        const int status = r.program->wait_exit(2s);
        EXPECT_NE(status, -1) << "still running 2 s after the display went away (signal " << signal << ")";
        EXPECT_NE(status, 0);
        EXPECT_LT(status, 128) << "ended by a signal, not by its own exit";
        const std::string err = r.program->err();
        EXPECT_EQ(err, "hoplarkette: lost the connection to the display\n") << "signal " << signal;
    }
}

// Screens narrower than the acts need, shorter than the stage (which then starts at the
// screen's top, so its top and the close button stay seen) and a wall of monitors: the stage
// maps, runs and quits cleanly on each.
TEST(ScreenSizes, StageMapsRunsAndQuitsOnOddScreens) {
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{60, 200}, Size{160, 240}, Size{320, 100}, Size{7680, 1080}}) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        Session r(size.width, size.height);
        ASSERT_TRUE(r.started()) << name << ": " << r.program->err();
        auto stage = r.screen->find(TITLE);
        ASSERT_TRUE(stage) << name;
        EXPECT_EQ(stage->width, size.width) << name;
        EXPECT_EQ(stage->height, STAGE_H) << name;
        EXPECT_EQ(stage->y, std::max(size.height - BELOW - STAGE_H, 0)) << name;
        // A few frames with input, then the shortcut ends it in good order.
        r.screen->xdotool({"mousemove", "0", "0", "sleep", "0.05", "mousemove", std::to_string(size.width - 1),
                           std::to_string(size.height - 1), "sleep", "0.05", "mousedown", "1", "sleep", "0.08",
                           "mouseup", "1", "sleep", "0.1"});
        EXPECT_TRUE(r.program->running()) << name;
        EXPECT_EQ(r.quit_with_shortcut(), 0) << name;
        EXPECT_EQ(r.program->err(), "") << name;
    }
}

}  // namespace
