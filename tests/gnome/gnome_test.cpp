// The program in a Wayland session without a layer shell: a private headless GNOME Shell at
// 1280x720, where it runs its X11 stage through the shell's Xwayland as a dock. Native windows
// come from the small test client (maximized or full screen on request); the screen is read
// through the shell's screenshot interface and clicked through mutter's remote-desktop one.
// Every check waits with a deadline.
//
// The shell says its version, and the strip stands as the program decides from it: before 44.2
// (Debian 12's 43) a dock that reserves its band (GnomeBand), from 44.2 on an overlay that
// reserves nothing and lets clicks through (GnomeOverlay); the cases of the other kind are
// skipped, so one binary serves both. GnomeDock's cases hold for both. With
// HOP_GNOME_SHELL_VERSION set, the program asks a stand-in shell of that version on a bus of its
// own instead (the real shell's screen saver is then out of its reach): a look at the overlay on
// an older shell, whose clicks it cannot pass through.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/gnome.h"
#include "support/gnome_stand_in.h"
#include "support/private_bus.h"
#include "support/program.h"
#include "support/xscreen.h"

// After GoogleTest, whose names Xlib's macros (None, Bool) would take.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::GnomeShell;
using testsupport::GnomeStandIn;
using testsupport::PrivateBus;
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
const Rgb CLOSE_HOVER{0xCC, 0x33, 0x33};   // the "X" under the pointer (left there by an earlier case)
const Rgb WINDOW{0x20, 0x60, 0xA0};        // the maximized native window
const Rgb FULL{0xA0, 0x20, 0x60};          // the full-screen native window

const char* const PICTURE = "Hoplarkette_Picture";  // the see-through picture: the strip the user sees

// Whether a shell of `version` keeps Xwayland's input shapes (mutter 44.2 and later), read
// apart from the program's own rule: "45.beta" is later, "44.rc" earlier.
bool keeps_input_shapes(const std::string& version) {
    int major = 0, minor = 0;
    const int n = std::sscanf(version.c_str(), "%d.%d", &major, &minor);
    return n >= 1 && (major > 44 || (major == 44 && n == 2 && minor >= 2));
}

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

// The shell, shared by every case and ended after the last; and, with HOP_GNOME_SHELL_VERSION,
// the stand-in shell on a bus of its own.
struct Desktop {
    std::unique_ptr<GnomeShell> shell;
    std::unique_ptr<PrivateBus> stand_in_bus;
    std::unique_ptr<GnomeStandIn> stand_in;
    std::string version;  // the version the program is told
    std::string error;    // why there is no shell, when it could not start

    Desktop() {
        shell = std::make_unique<GnomeShell>(W, H);
        if (!shell->ok()) return;
        version = shell->version;
        const char* told = std::getenv("HOP_GNOME_SHELL_VERSION");
        if (!told || !*told) return;
        stand_in_bus = std::make_unique<PrivateBus>(shell->dir + "/stand_in_bus");
        if (!stand_in_bus->wait_ready(10s, false)) {
            error = "the stand-in's bus did not start: " + stand_in_bus->log();
            return;
        }
        stand_in = std::make_unique<GnomeStandIn>(stand_in_bus->address(),
                                                  GnomeStandIn::Services{.screen_saver = false, .shell_version = told});
        error = stand_in->error;
        version = told;
    }
    ~Desktop() {
        stand_in.reset();
        stand_in_bus.reset();
    }
};

std::unique_ptr<Desktop> desktop;  // made at the first case that needs it

class EndTheDesktop : public ::testing::Environment {
public:
    void TearDown() override { desktop.reset(); }
};
[[maybe_unused]] const ::testing::Environment* const END = ::testing::AddGlobalTestEnvironment(new EndTheDesktop);

class GnomeDock : public ::testing::Test {
protected:
    GnomeShell* shell = nullptr;
    std::unique_ptr<XScreen> x;
    std::unique_ptr<Child> program;

    // Why this case does not run with the shell's version; empty when it does.
    virtual std::string not_for(const std::string&) const { return ""; }
    bool simulated() const { return desktop && desktop->stand_in; }

    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "the headless shell runs as root here";
        if (!have("gnome-shell") || !have("dbus-daemon")) GTEST_SKIP() << "gnome-shell or dbus-daemon is not installed";
        if (!desktop) desktop = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop->shell->ok()) << desktop->shell->error;
        ASSERT_EQ(desktop->error, "");
        if (const std::string why = not_for(desktop->version); !why.empty())
            GTEST_SKIP() << "GNOME Shell " << desktop->version << ": " << why;
        shell = desktop->shell.get();
        x = std::make_unique<XScreen>(shell->x_display);
        ASSERT_TRUE(x->ok());
        std::vector<std::string> env = shell->session_env();
        if (simulated()) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + desktop->stand_in_bus->address());
        program = std::make_unique<Child>(std::vector<std::string>{testsupport::program_under_test()}, env);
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
        return s.count_in(GROUND, 0, H - 4, W, H - 3) > W / 2 &&
               std::max(count_in_close(s, CLOSE_BG), count_in_close(s, CLOSE_HOVER)) > CLOSE * CLOSE / 3;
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

    // The y of the work area's bottom edge; -1 while there is none.
    int work_area_bottom() {
        const std::vector<long> area = property(shell->x_display, 0, "_NET_WORKAREA");
        return area.size() >= 4 ? static_cast<int>(area[1] + area[3]) : -1;
    }

    // Clicks at (x, y) until `done` holds, a few times at most: the remote desktop's first
    // buttons after its pointer appears may be dropped.
    bool click_until(int px, int py, const std::function<bool()>& done) {
        for (int i = 0; i < 4; ++i) {
            if (!shell->click(px, py)) return false;
            if (wait_until(done, 3s)) return true;
        }
        return false;
    }
};

// The cases of a strip that reserves its band, for a shell before 44.2.
class GnomeBand : public GnomeDock {
protected:
    std::string not_for(const std::string& version) const override {
        return keeps_input_shapes(version) ? "it keeps Xwayland's input shapes: the strip is an overlay" : "";
    }
};

// The cases of the overlay, for a shell of 44.2 or later.
class GnomeOverlay : public GnomeDock {
protected:
    std::string not_for(const std::string& version) const override {
        return keeps_input_shapes(version) ? "" : "it takes every click over an X window: the strip reserves its band";
    }
};

// How many lines of `out` start with `word`.
int count_lines(const std::string& out, const std::string& word) {
    std::istringstream lines(out);
    int n = 0;
    for (std::string line; std::getline(lines, line);) n += line.starts_with(word + " ");
    return n;
}

// The last line of `out` that starts with `word`, split into its numbers.
std::vector<int> last_line(const std::string& out, const std::string& word) {
    std::istringstream lines(out);
    std::string line;
    std::vector<int> numbers;
    while (std::getline(lines, line)) {
        if (!line.starts_with(word + " ")) continue;
        numbers.clear();
        std::istringstream in(line.substr(word.size()));
        for (int n = 0; in >> n;) numbers.push_back(n);
    }
    return numbers;
}

// The strip is a dock on the bottom edge that reserves its band: the shell's work area ends at
// its top edge, a maximized native window ends right above it, and the strip does not move up
// after the band it reserved itself.
TEST_F(GnomeBand, StandsOnTheBottomReservesItsBandAndStaysThere) {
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
    ASSERT_TRUE(click_until(CLOSE_X + CLOSE / 2, CLOSE_Y + CLOSE / 2, [&] { return !program->running(); }))
        << program->err();
    EXPECT_EQ(program->wait_exit(10s), 0) << program->err();
}

// The strip is an overlay on the bottom edge: a dock that reserves nothing, so the work area and
// a maximized native window reach the screen's bottom edge, beneath the strip, which the shell
// draws over the window (only its drawing: the window shows everywhere else).
TEST_F(GnomeOverlay, StandsOnTheBottomOverAMaximizedWindowAndReservesNothing) {
    wait_docked();
    const WindowInfo strip = *x->find(PICTURE);
    EXPECT_FALSE(strip.override_redirect);
    EXPECT_EQ(property(shell->x_display, strip.id, "_NET_WM_WINDOW_TYPE"),
              std::vector<long>{atom(shell->x_display, "_NET_WM_WINDOW_TYPE_DOCK")});
    EXPECT_EQ(property(shell->x_display, strip.id, "_NET_WM_STRUT_PARTIAL"), std::vector<long>{});
    EXPECT_EQ(property(shell->x_display, strip.id, "_NET_WM_STRUT"), std::vector<long>{});

    auto window = shell->start({HOP_TEST_CLIENT, "window", "2060A0", "maximized"});
    const auto beneath = [](const Shot& s) {
        return s.at(W / 2, STRIP_TOP - 1) == WINDOW && count_in_strip(s, WINDOW) > W * STRIP / 3 && strip_shown(s);
    };
    EXPECT_TRUE(shows(beneath, 15s)) << "the maximized window is not beneath the strip: "
                                     << count_in_strip(shot, WINDOW) << " px in it; " << window->out()
                                     << window->err();
    std::vector<long> area;
    std::vector<int> ready;
    EXPECT_TRUE(wait_until(
        [&] {
            area = property(shell->x_display, 0, "_NET_WORKAREA");
            ready = last_line(window->out(), "ready");
            return area.size() >= 4 && area[1] + area[3] == H && ready.size() == 2 && ready[1] == area[3];
        },
        10s))
        << "work area " << (area.size() >= 4 ? std::to_string(area[1]) + "+" + std::to_string(area[3]) : "none")
        << "; the window " << window->out();

    EXPECT_TRUE(holds_for([&] { return strip_at(STRIP_TOP).has_value(); }, 3s)) << strip_where();
    EXPECT_TRUE(shows(beneath, 1s));
    EXPECT_TRUE(program->running()) << program->err();
}

// A click on the strip where it draws nothing reaches the window beneath, which says where it was
// clicked; the program goes on.
TEST_F(GnomeOverlay, AClickOnAnEmptyPartOfTheStripReachesTheWindowBeneath) {
    if (simulated() && !keeps_input_shapes(shell->version))
        GTEST_SKIP() << "the real shell, " << shell->version << ", gives the strip every click over it";
    wait_docked();
    auto window = shell->start({HOP_TEST_CLIENT, "window", "2060A0", "maximized"});
    // A square of the strip, away from the "X", where the window shows all over.
    int px = -1, py = -1;
    const auto empty_spot = [&](const Shot& s) {
        constexpr int R = 6;  // px around the spot
        for (int sy = STRIP_TOP + 10; sy < H - 30; sy += 8)
            for (int sx = 40; sx < CLOSE_X - 40; sx += 16)
                if (s.count_in(WINDOW, sx - R, sy - R, sx + R + 1, sy + R + 1) == (2 * R + 1) * (2 * R + 1)) {
                    px = sx;
                    py = sy;
                    return strip_shown(s);
                }
        return false;
    };
    ASSERT_TRUE(shows(empty_spot, 15s)) << "no empty spot of the strip over the window; " << window->out();
    std::vector<int> ready;
    ASSERT_TRUE(wait_until(
        [&] {
            ready = last_line(window->out(), "ready");
            return ready.size() == 2 && ready[0] == W;
        },
        10s))
        << window->out();
    const int window_top = H - ready[1];  // it reaches the bottom edge

    // First above the strip, where nothing but the window can take the click.
    const auto clicks = [&] { return count_lines(window->out(), "click"); };
    ASSERT_TRUE(click_until(px, STRIP_TOP - 40, [&] { return clicks() == 1; }))
        << "the window heard no click above the strip: " << window->out();
    std::vector<int> at = last_line(window->out(), "click");
    EXPECT_NEAR(at[1], STRIP_TOP - 40 - window_top, 1);

    ASSERT_TRUE(click_until(px, py, [&] { return clicks() == 2; }))
        << "the window heard no click at " << px << "," << py << " on the strip: " << window->out();
    at = last_line(window->out(), "click");
    EXPECT_NEAR(at[0], px, 1);
    EXPECT_NEAR(at[1], py - window_top, 1);
    EXPECT_TRUE(program->running()) << program->err();
    EXPECT_TRUE(strip_at(STRIP_TOP).has_value()) << strip_where();
}

}  // namespace
