// The program in a Wayland session without a layer shell: a private headless GNOME Shell at
// 1280x720, where it runs its X11 stage through the shell's Xwayland as a dock. Native windows
// come from the small test client (maximized or full screen on request); the screen is read
// through the shell's screenshot interface and clicked through mutter's remote-desktop one.
// Every check waits with a deadline.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/gnome.h"
#include "support/program.h"
#include "support/xscreen.h"

// After GoogleTest, whose names Xlib's macros (None, Bool) would take.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::GnomeShell;
using testsupport::Rgb;
using testsupport::Shot;
using testsupport::to_string;
using testsupport::wait_until;
using testsupport::WindowInfo;
using testsupport::XScreen;

constexpr int W = 1280, H = 720;
constexpr int STRIP = 150;                 // px, the strip's height
constexpr int CLOSE = 22;                  // px, the "X" is square
constexpr int STRIP_TOP = H - STRIP;       // the shell has no bottom panel: the strip stands on the edge
constexpr int CLOSE_X = W - CLOSE - 6;     // the "X"'s left edge, 6 px from the right
constexpr int CLOSE_Y = STRIP_TOP + 4;     // and its top edge, 4 px below the strip's
const Rgb GROUND{0x5C, 0x3A, 0x1E};        // the ground band, the strip's bottom 12 rows
const Rgb CLOSE_BG{0x8B, 0x00, 0x00};
const Rgb WINDOW{0x20, 0x60, 0xA0};        // the maximized native window
const Rgb FULL{0xA0, 0x20, 0x60};          // the full-screen native window

const char* const PICTURE = "Hoplarkette_Picture";  // the see-through picture: the strip the user sees

bool have(const char* tool) {
    return testsupport::run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) == 0;
}

// Whether `cond` holds at every look for `span` (a place that must not change).
bool holds_for(const std::function<bool()>& cond, std::chrono::milliseconds span) {
    return !wait_until([&] { return !cond(); }, span);
}

long atom(const std::string& display, const char* name) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return 0;
    const auto a = static_cast<long>(XInternAtom(dpy, name, False));
    XCloseDisplay(dpy);
    return a;
}

// The 32-bit values of a property of `window` on `display`; empty when absent.
std::vector<long> property(const std::string& display, unsigned long window, const char* name) {
    std::vector<long> values;
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window ? window : DefaultRootWindow(dpy), XInternAtom(dpy, name, False), 0, 64,
                           False, AnyPropertyType, &type, &format, &count, &left, &data) == Success &&
        data) {
        if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    XCloseDisplay(dpy);
    return values;
}

class GnomeDock : public ::testing::Test {
protected:
    static inline std::unique_ptr<GnomeShell> shell;
    std::unique_ptr<XScreen> x;
    std::unique_ptr<Child> program;

    static void SetUpTestSuite() {
        if (getuid() != 0 || !have("gnome-shell") || !have("dbus-daemon")) return;
        shell = std::make_unique<GnomeShell>(W, H);
    }
    static void TearDownTestSuite() { shell.reset(); }

    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "the headless shell runs as root here";
        if (!shell) GTEST_SKIP() << "gnome-shell or dbus-daemon is not installed";
        ASSERT_TRUE(shell->ok()) << shell->error;
        x = std::make_unique<XScreen>(shell->x_display);
        ASSERT_TRUE(x->ok());
        program = shell->start({testsupport::program_under_test()});
    }
    void TearDown() override {
        // The last picture of a failed test is kept for a look.
        if (HasFailure() && shell)
            shell->keep_last_shot(std::string(HOP_SHOTS) + "/" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
        if (program) program->kill_now();
        // The next test's program must not find this one's windows.
        if (x) wait_until([&] { return !x->find(PICTURE); }, 10s);
    }

    // The strip's picture window once it is mapped at `y`.
    std::optional<WindowInfo> strip_at(int y) {
        std::optional<WindowInfo> w = x->find(PICTURE);
        if (w && w->y == y && w->x == 0 && w->width == W) return w;
        return std::nullopt;
    }
    std::string strip_where() {
        std::optional<WindowInfo> w = x->find(PICTURE);
        if (!w) return "no strip";
        return std::to_string(w->width) + "x" + std::to_string(w->height) + "+" + std::to_string(w->x) + "+" +
               std::to_string(w->y) + (w->override_redirect ? " override-redirect" : " managed");
    }
    // The rows of the strip and of the "X" as the shell composes them.
    static int count_in_strip(const Shot& s, const Rgb& c) { return s.count_in(c, 0, STRIP_TOP, W, H); }
    static int count_in_close(const Shot& s, const Rgb& c) {
        return s.count_in(c, CLOSE_X, CLOSE_Y, CLOSE_X + CLOSE, CLOSE_Y + CLOSE);
    }
    // The strip on the screen: the ground along the bottom edge, and the "X" on the strip.
    static bool strip_shown(const Shot& s) {
        return s.count_in(GROUND, 0, H - 4, W, H - 3) > W / 2 && count_in_close(s, CLOSE_BG) > CLOSE * CLOSE / 3;
    }

    Shot shot;  // the last screenshot
    // Takes screenshots until `cond` holds of one, for up to `limit`.
    bool shows(const std::function<bool(const Shot&)>& cond, std::chrono::seconds limit = 10s) {
        return wait_until(
            [&] {
                shot = shell->screenshot();
                return shot.width == W && cond(shot);
            },
            limit);
    }

    // Until the strip is docked at its place and shows there.
    void wait_docked() {
        ASSERT_TRUE(wait_until([&] { return strip_at(STRIP_TOP).has_value(); }, 30s))
            << strip_where() << "\n" << program->err();
        ASSERT_TRUE(shows(strip_shown)) << "no ground on the bottom edge or no X: "
                                        << (shot.width ? to_string(shot.at(300, H - 4)) : "no screenshot");
    }
};

// The strip is a dock on the bottom edge that reserves its band: the shell's work area ends at
// its top edge, a maximized native window ends right above it, and the strip does not move up
// after the band it reserved itself.
TEST_F(GnomeDock, StandsOnTheBottomReservesItsBandAndStaysThere) {
    wait_docked();
    const WindowInfo strip = *x->find(PICTURE);
    EXPECT_FALSE(strip.override_redirect);
    EXPECT_EQ(property(shell->x_display, strip.id, "_NET_WM_WINDOW_TYPE"),
              std::vector<long>{atom(shell->x_display, "_NET_WM_WINDOW_TYPE_DOCK")});
    // The work area (the shell's top bar above, the strip's band below) ends at the strip.
    std::vector<long> area;
    EXPECT_TRUE(wait_until(
        [&] {
            area = property(shell->x_display, 0, "_NET_WORKAREA");
            return area.size() >= 4 && area[1] + area[3] == STRIP_TOP;
        },
        10s))
        << "work area " << (area.size() >= 4 ? std::to_string(area[1]) + "+" + std::to_string(area[3]) : "none");

    auto window = shell->start({HOP_TEST_CLIENT, "window", "2060A0", "maximized"});
    const auto window_above_strip = [](const Shot& s) {
        return s.at(W / 2, STRIP_TOP - 1) == WINDOW && s.at(20, STRIP_TOP - 1) == WINDOW &&
               count_in_strip(s, WINDOW) == 0 && strip_shown(s);
    };
    EXPECT_TRUE(shows(window_above_strip, 15s))
        << "the maximized window does not end on the strip: " << count_in_strip(shot, WINDOW) << " px in it; "
        << window->out() << window->err();

    // Its own band in the work area does not chase the strip upwards.
    EXPECT_TRUE(holds_for([&] { return strip_at(STRIP_TOP).has_value(); }, 3s)) << strip_where();
    EXPECT_TRUE(shows(window_above_strip, 1s));
    EXPECT_TRUE(program->running()) << program->err();
}

// The shell puts a full-screen native window over the dock, strip and "X" alike, and the strip is
// back when the window is gone.
TEST_F(GnomeDock, AFullScreenWindowCoversTheStripAndTheXUntilItCloses) {
    wait_docked();
    auto window = shell->start({HOP_TEST_CLIENT, "window", "A02060", "fullscreen"});
    EXPECT_TRUE(shows([](const Shot& s) { return count_in_strip(s, FULL) == W * STRIP; }, 15s))
        << "the strip shows over the full-screen window: " << count_in_strip(shot, FULL) << " of " << W * STRIP
        << " px covered; X " << count_in_close(shot, FULL) << " px; " << window->out() << window->err();
    EXPECT_EQ(count_in_close(shot, FULL), CLOSE * CLOSE);
    // The shell covers it: the program itself neither steps aside nor ends.
    EXPECT_TRUE(strip_at(STRIP_TOP).has_value()) << strip_where();
    EXPECT_TRUE(program->running());

    window->kill_now();
    EXPECT_TRUE(shows(strip_shown)) << "the strip is not back";
    EXPECT_TRUE(strip_at(STRIP_TOP).has_value()) << strip_where();
}

TEST_F(GnomeDock, AClickOnTheXEndsTheProgram) {
    wait_docked();
    ASSERT_TRUE(shell->click(CLOSE_X + CLOSE / 2, CLOSE_Y + CLOSE / 2));
    EXPECT_EQ(program->wait_exit(10s), 0) << program->err();
}

}  // namespace
