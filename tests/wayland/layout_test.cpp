// The quit shortcut's Q is the key labelled Q on the session's layout, though the event devices
// name keys by their place. The real program runs in a private mount namespace over a fake tree
// of event devices (as in the Wayland session's input tests), on both of its stages:
// - the layer surface of a headless sway whose seat has a virtual keyboard with the layout; the
//   compositor hands its keymap to every client that binds the seat's keyboard;
// - the X11 stage of a Wayland session (WAYLAND_DISPLAY names a socket nobody listens on) on an
//   Xvfb whose layout setxkbmap sets, as XWayland's mirrors the session's. Headless GNOME gives
//   its XWayland a US layout whatever input sources it is set to, so Xvfb stands in for it; it
//   runs with -noreset, or it would drop the layout when setxkbmap disconnects.
// Each case holds Ctrl+Shift and the key at the US Q's place across several quit polls (the
// program runs on), then Ctrl+Shift and the key labelled Q (it quits with status 0).

#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_evdev.h"
#include "support/program.h"
#include "support/session.h"
#include "support/sway.h"
#include "support/xscreen.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::FakeEvdev;
using testsupport::wait_until;

constexpr int WIDTH = 700, HEIGHT = 600;  // px, the output or screen

struct Layout {
    const char* layout;
    const char* variant;  // "" for none
};

struct Case {
    const char* what;
    Layout at_start;
    std::optional<Layout> later;  // set while the program runs
    int not_quit, quit;           // kernel codes: the US Q's place, the key labelled Q
};

const Case CASES[] = {
    {"French", {"fr", ""}, std::nullopt, KEY_Q, KEY_A},
    {"French, then Dvorak while running", {"fr", ""}, Layout{"us", "dvorak"}, KEY_Q, KEY_X},
};

bool have(const char* tool) {
    return testsupport::run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) == 0;
}

// A stage to run the program on: its environment, how to set the layout, how to tell it shows.
struct Desktop {
    std::vector<std::string> env;
    std::function<bool(const Layout&)> set_layout;
    std::function<bool()> shown;
};

// The program started on `desktop`, the layout set at start and later, the keys written.
void run_case(const Case& c, Desktop& desktop) {
    SCOPED_TRACE(c.what);
    std::string root = "/tmp/hoptest-layout-XXXXXX";
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    auto tree = std::make_unique<FakeEvdev>(root + "/sys", root + "/dev");
    tree->add("event1", testsupport::keyboard_caps());

    ASSERT_TRUE(desktop.set_layout(c.at_start));
    Child program(testsupport::in_fake_input_namespace(*tree, {testsupport::program_under_test()}), desktop.env);
    ASSERT_TRUE(wait_until(desktop.shown, 20s)) << program.err();
    if (c.later) {
        ASSERT_TRUE(desktop.set_layout(*c.later));
    }

    tree->keys("event1", {{KEY_LEFTCTRL, 1}, {KEY_LEFTSHIFT, 1}, {c.not_quit, 1}});
    EXPECT_EQ(program.wait_exit(1s), -1) << "the key at the US Q's place quit";  // five polls
    tree->keys("event1", {{c.not_quit, 0}, {c.quit, 1}});
    EXPECT_EQ(program.wait_exit(5s), 0) << program.err();
    tree->keys("event1", {{c.quit, 0}, {KEY_LEFTSHIFT, 0}, {KEY_LEFTCTRL, 0}});
    EXPECT_EQ(program.err(), "");

    tree.reset();
    std::filesystem::remove_all(root);
}

TEST(Layouts, TheLayerSurfaceTakesTheSeatKeyboardsQ) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace and sway's user need root";
    if (!have("sway") || !have("grim")) GTEST_SKIP() << "sway or grim is not installed";
    for (const Case& c : CASES) {
        testsupport::Sway sway(WIDTH, HEIGHT);
        ASSERT_TRUE(sway.ok()) << sway.error;
        const std::string client = sway.copy_in(HOP_TEST_CLIENT);
        std::vector<std::unique_ptr<Child>> keyboards;  // each keeps its virtual keyboard
        Desktop desktop;
        desktop.env = {"DISPLAY", "WAYLAND_DISPLAY=" + sway.display, "XDG_RUNTIME_DIR=" + sway.runtime_dir};
        desktop.set_layout = [&](const Layout& l) {
            keyboards.push_back(sway.start({client, "keyboard", l.layout, l.variant}));
            Child& k = *keyboards.back();
            const bool ready = wait_until([&] { return k.out() == "ready\n"; }, 10s);
            EXPECT_TRUE(ready) << "the virtual keyboard: " << k.err();
            return ready;
        };
        // The meter's trough, at the stage's bottom right: the strip stands on the output's edge.
        desktop.shown = [&] {
            const testsupport::Shot shot = sway.screenshot();
            return shot.width > 0 && shot.at(630, HEIGHT - 150 + 144) == testsupport::rgb("#2A1A08");
        };
        run_case(c, desktop);
    }
}

TEST(Layouts, TheX11StageOfAWaylandSessionTakesTheXServersQ) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    if (!have("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed";
    for (const Case& c : CASES) {
        testsupport::Xvfb xvfb(WIDTH, HEIGHT, "", {"-noreset"});
        ASSERT_TRUE(xvfb.ok());
        const std::string runtime = testsupport::session_folder("layout");
        ASSERT_FALSE(runtime.empty());
        testsupport::XScreen screen(xvfb.display());
        Desktop desktop;
        desktop.env = {"DISPLAY=" + xvfb.display(), "WAYLAND_DISPLAY=hoptest-no-compositor",
                       "XDG_RUNTIME_DIR=" + runtime + "/run"};
        desktop.set_layout = [&](const Layout& l) {
            std::vector<std::string> argv = {"setxkbmap", "-display", xvfb.display(), l.layout};
            if (*l.variant) argv.insert(argv.end(), {"-variant", l.variant});
            return testsupport::run(argv) == 0;
        };
        desktop.shown = [&] { return screen.find(testsupport::TITLE).has_value(); };
        run_case(c, desktop);
        std::filesystem::remove_all(runtime);
    }
}

}  // namespace
