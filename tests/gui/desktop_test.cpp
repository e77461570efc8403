// The real program on a real desktop: a window manager (openbox) and a panel (tint2) on a
// private Xvfb screen, RandR monitors made with xrandr, a full-screen window made with wmctrl.
// Every check waits for its condition with a deadline, never on a fixed sleep.

#include <gtest/gtest.h>

#ifdef HOP_HAVE_X11

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/hoplarkette.h"
#include "support/session.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::TITLE;
using testsupport::WindowInfo;
using testsupport::rgb;
using testsupport::wait_until;
using testsupport::XScreen;
using testsupport::Xvfb;

namespace {

constexpr int STAGE_H = 150;  // px
constexpr int BELOW = 80;     // px left free under the stage without a work area

// Windows of the window manager and the panel come and go while the tests read the screen.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// A private screen with, on demand, a window manager, a panel and other clients.
class Desk {
public:
    Xvfb xvfb;
    std::unique_ptr<XScreen> screen;
    std::unique_ptr<Child> program;
    std::vector<std::unique_ptr<Child>> clients;
    std::string panel_rc;  // tint2's configuration file

    Desk(int width, int height) : xvfb(width, height) {
        XSetErrorHandler(ignore_error);
        if (xvfb.ok()) screen = std::make_unique<XScreen>(xvfb.display());
        char path[] = "/tmp/hoptest-panel-XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        panel_rc = path;
    }
    ~Desk() {
        program.reset();
        clients.clear();  // before the server goes
        std::remove(panel_rc.c_str());
        for (const auto& path : scripts) std::remove(path.c_str());
    }

    bool ok() const { return xvfb.ok() && screen && screen->ok(); }
    std::vector<std::string> env() const { return {"DISPLAY=" + xvfb.display()}; }

    Child& start(const std::vector<std::string>& argv) {
        clients.push_back(std::make_unique<Child>(argv, env()));
        return *clients.back();
    }
    int run(const std::vector<std::string>& argv) { return testsupport::run(argv, env()); }

    // RandR monitors as "name geometry" (xrandr --setmonitor; a name with * is the primary).
    bool monitors(const std::vector<std::string>& layouts) {
        for (const std::string& layout : layouts) {
            const auto space = layout.find(' ');
            if (run({"xrandr", "--setmonitor", layout.substr(0, space), layout.substr(space + 1), "none"}) != 0) return false;
        }
        return true;
    }

    // _NET_WORKAREA of the root window, empty while no window manager has set it.
    std::vector<long> work_area() { return root_property("_NET_WORKAREA", XA_CARDINAL, 4); }

    // The first `most` values of a 32-bit property of the root window.
    std::vector<long> root_property(const char* name, Atom of_type, long most) {
        Display* d = XOpenDisplay(xvfb.display().c_str());
        std::vector<long> values;
        if (!d) return values;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), 0, most, False, of_type, &type,
                               &format, &n, &left, &data) == Success &&
            data) {
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
            XFree(data);
        }
        XCloseDisplay(d);
        return values;
    }

    // Openbox, up and managing windows.
    bool start_window_manager() {
        start({"openbox", "--sm-disable"});
        return wait_until([&] { return !root_property("_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1).empty(); }, 15s);
    }

    // Openbox, and tint2 with a panel `size` px high at `where` ("bottom" or "top").
    bool start_desktop(const std::string& where, int size, const std::vector<long>& expected_area) {
        if (!start_window_manager()) return false;
        write_panel(where, size);
        panel = &start({"tint2", "-c", panel_rc});
        return wait_until([&] { return work_area() == expected_area; }, 15s);
    }

    void write_panel(const std::string& where, int size) {
        std::ofstream rc(panel_rc);
        rc << "panel_items = T\npanel_position = " << where << " center horizontal\npanel_size = 100% " << size
           << "\nstrut_policy = follow_size\npanel_layer = top\nautohide = 0\n";
    }

    // Rewrites the panel's configuration and has tint2 read it again.
    bool move_panel(const std::string& where, int size, const std::vector<long>& expected_area) {
        write_panel(where, size);
        ::kill(panel->pid(), SIGUSR1);
        return wait_until([&] { return work_area() == expected_area; }, 10s);
    }

    // A plain Tk window titled `title` at (100, 100), active once the window manager says so.
    bool start_window(const std::string& title) {
        const std::string path = temp_file("wm title . " + title + "\nwm geometry . 300x200+100+100\n");
        if (path.empty()) return false;
        start({"wish8.6", path});
        return wait_until([&] { return run({"wmctrl", "-a", title}) == 0; }, 10s);
    }

    // A file holding `text`, removed with the desk; empty when it cannot be written.
    std::string temp_file(const std::string& text) {
        char path[] = "/tmp/hoptest-file-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return "";
        const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        scripts.push_back(path);
        return written ? path : "";
    }

    // The largest bottom strut (_NET_WM_STRUT_PARTIAL) of the root's children and their children.
    long bottom_strut() {
        Display* d = XOpenDisplay(xvfb.display().c_str());
        if (!d) return 0;
        const Atom strut = XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False);
        long most = 0;
        const auto look = [&](Window w, auto& self, int depth) -> void {
            Atom type = None;
            int format = 0;
            unsigned long n = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, w, strut, 0, 12, False, XA_CARDINAL, &type, &format, &n, &left, &data) ==
                    Success &&
                data) {
                if (n == 12) most = std::max(most, reinterpret_cast<long*>(data)[3]);
                XFree(data);
            }
            Window r = None, p = None, *children = nullptr;
            unsigned int count = 0;
            if (depth < 2 && XQueryTree(d, w, &r, &p, &children, &count) && children) {
                for (unsigned int i = 0; i < count; ++i) self(children[i], self, depth + 1);
                XFree(children);
            }
        };
        look(DefaultRootWindow(d), look, 0);
        XCloseDisplay(d);
        return most;
    }

    void start_program() { program = std::make_unique<Child>(std::vector<std::string>{HOP_PROGRAM}, env()); }

    std::optional<WindowInfo> stage() { return screen->find(TITLE); }
    std::optional<WindowInfo> close_button() { return screen->find_sized(22, 22); }

    // Waits for the stage at (x, y) with `width`, and the close button in its top-right corner.
    bool stage_at(int x, int y, int width, std::chrono::milliseconds limit = 10s) {
        return wait_until(
            [&] {
                auto s = stage();
                auto c = close_button();
                return s && c && s->x == x && s->y == y && s->width == width && s->height == STAGE_H &&
                       c->x == x + width - 28 && c->y == y + 4;
            },
            limit);
    }

    std::string where() {
        auto s = stage();
        if (!s) return "no stage";
        return std::to_string(s->width) + "x" + std::to_string(s->height) + "+" + std::to_string(s->x) + "+" +
               std::to_string(s->y);
    }

    int quit() {
        screen->xdotool({"keydown", "ctrl+shift+q"});
        const int status = program->wait_exit(5s);
        screen->xdotool({"keyup", "ctrl+shift+q"});
        return status;
    }

private:
    Child* panel = nullptr;
    std::vector<std::string> scripts;
};

TEST(Desktop, StandsOnThePanelAndFollowsItsChanges) {
    Desk d(1600, 900);
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(d.start_desktop("bottom", 30, {0, 0, 1600, 870})) << "openbox and tint2 did not come up";
    d.start_program();
    EXPECT_TRUE(d.stage_at(0, 870 - STAGE_H, 1600)) << d.where();
    // Its picture shows right on top of the panel: the ground's lowest rows end at the panel.
    EXPECT_TRUE(wait_until([&] { return d.screen->pixel(300, 869 - 5) == rgb("#5C3A1E"); }, 5s));

    ASSERT_TRUE(d.move_panel("top", 40, {0, 40, 1600, 860}));
    EXPECT_TRUE(d.stage_at(0, 900 - STAGE_H, 1600)) << "panel moved to the top: " << d.where();

    ASSERT_TRUE(d.move_panel("bottom", 200, {0, 0, 1600, 700}));
    EXPECT_TRUE(d.stage_at(0, 700 - STAGE_H, 1600)) << "a panel taller than the usual gap: " << d.where();

    EXPECT_TRUE(d.program->running());
    EXPECT_EQ(d.quit(), 0);
    EXPECT_EQ(d.program->err(), "");
}

TEST(Desktop, StepsAsideWhileAWindowIsFullScreenAndComesBack) {
    Desk d(1000, 700);
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(d.start_desktop("bottom", 30, {0, 0, 1000, 670}));
    d.start_program();
    ASSERT_TRUE(d.stage_at(0, 670 - STAGE_H, 1000)) << d.where();

    // An ordinary window, made full screen through the window manager.
    ASSERT_TRUE(d.start_window("fsapp"));

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-b", "add,fullscreen"}), 0);
        EXPECT_TRUE(wait_until([&] { return !d.stage() && !d.close_button(); }, 5s)) << "round " << round;
        ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-b", "remove,fullscreen"}), 0);
        EXPECT_TRUE(d.stage_at(0, 670 - STAGE_H, 1000, 5s)) << "round " << round << ": " << d.where();
        // Back on top of the window, drawing again: the ground shows over it.
        EXPECT_TRUE(wait_until([&] { return d.screen->pixel(300, 670 - 5) == rgb("#5C3A1E"); }, 5s));
    }

    // The panel changes while the stage is away: it comes back at its new place.
    ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-b", "add,fullscreen"}), 0);
    ASSERT_TRUE(wait_until([&] { return !d.stage(); }, 5s));
    ASSERT_TRUE(d.move_panel("bottom", 60, {0, 0, 1000, 640}));
    ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-b", "remove,fullscreen"}), 0);
    EXPECT_TRUE(d.stage_at(0, 640 - STAGE_H, 1000, 5s)) << "panel moved while away: " << d.where();
    EXPECT_TRUE(wait_until([&] { return d.screen->pixel(300, 640 - 5) == rgb("#5C3A1E"); }, 5s));

    // While it is away the quit shortcut still ends it.
    ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-b", "add,fullscreen"}), 0);
    ASSERT_TRUE(wait_until([&] { return !d.stage(); }, 5s));
    EXPECT_EQ(d.quit(), 0);
    EXPECT_EQ(d.program->err(), "");

    // Started beside a full-screen window, it waits aside from the first moment.
    d.start_program();
    ASSERT_TRUE(wait_until([&] { return d.program->out() == startup_lines(false); }, 5s));
    // (Its first map, which makes Tk's windows, is of one pixel off the screen, withdrawn at once.)
    const auto on_screen = [](const std::optional<WindowInfo>& w) {
        return w && w->x + w->width > 0 && w->y + w->height > 0;
    };
    EXPECT_FALSE(wait_until([&] { return on_screen(d.stage()) || on_screen(d.close_button()); }, 1s))
        << "showed over full screen";
    ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-b", "remove,fullscreen"}), 0);
    EXPECT_TRUE(d.stage_at(0, 640 - STAGE_H, 1000, 5s)) << d.where();
    EXPECT_EQ(d.quit(), 0);
}

// The screen saver on (xset s activate; the server holds its state as it runs with -noreset):
// the stage steps aside and draws nothing; off again (xset s reset), the show moves again.
TEST(Desktop, RestsWhileTheScreenSaverIsOnAndPlaysOnAfterIt) {
    Desk d(800, 600);
    ASSERT_TRUE(d.ok());
    d.start_program();
    const int top = 600 - BELOW - STAGE_H;
    ASSERT_TRUE(d.stage_at(0, top, 800)) << d.where();
    // Whether the stage's pixels change within `limit`.
    const auto moving = [&](std::chrono::milliseconds limit) {
        const auto before = d.screen->grab(0, top, 800, STAGE_H).px;
        return wait_until([&] { return d.screen->grab(0, top, 800, STAGE_H).px != before; }, limit);
    };
    ASSERT_TRUE(moving(5s));

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(d.run({"xset", "s", "activate"}), 0);
        EXPECT_TRUE(wait_until([&] { return !d.stage() && !d.close_button(); }, 5s)) << "round " << round;
        EXPECT_FALSE(moving(1s)) << "round " << round << ": drawn while the screen saver is on";
        ASSERT_EQ(d.run({"xset", "s", "reset"}), 0);
        EXPECT_TRUE(d.stage_at(0, top, 800, 5s)) << "round " << round << ": " << d.where();
        EXPECT_TRUE(moving(5s)) << "round " << round;
    }
    EXPECT_TRUE(d.program->running());
    EXPECT_EQ(d.quit(), 0);
    EXPECT_EQ(d.program->err(), "");
}

TEST(Desktop, AFullScreenWindowOnAnotherMonitorLeavesTheStageAlone) {
    Desk d(1600, 900);
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(d.monitors({"left 800/200x900/200+0+0", "*right 800/200x700/200+800+0"}));
    ASSERT_TRUE(d.start_window_manager());
    ASSERT_TRUE(d.start_window("fsapp"));  // on the left monitor
    d.start_program();
    // The window manager's work area (no panel: the whole screen) ends at the monitor's bottom.
    ASSERT_TRUE(d.stage_at(800, 700 - STAGE_H, 800)) << d.where();

    ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-b", "add,fullscreen"}), 0);
    ASSERT_TRUE(wait_until([&] { return d.run({"sh", "-c", "xprop -name fsapp _NET_WM_STATE | grep -q FULLSCREEN"}) == 0; }, 5s));
    // Full screen over the left monitor only: the stage on the right one plays on.
    EXPECT_FALSE(wait_until([&] { return !d.stage(); }, 1500ms)) << "stepped aside for another monitor";

    // The same window full screen on the stage's monitor.
    ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-b", "remove,fullscreen"}), 0);
    ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-e", "0,900,100,300,200"}), 0);
    ASSERT_EQ(d.run({"wmctrl", "-r", "fsapp", "-b", "add,fullscreen"}), 0);
    EXPECT_TRUE(wait_until([&] { return !d.stage(); }, 5s)) << d.where();
    EXPECT_EQ(d.quit(), 0);
}

TEST(Desktop, ASecondStartSaysSoAndLeavesTheFirstRunning) {
    Desk d(800, 600);
    ASSERT_TRUE(d.ok());
    d.start_program();
    ASSERT_TRUE(d.stage_at(0, 600 - BELOW - STAGE_H, 800)) << d.where();

    Child second({HOP_PROGRAM}, d.env());
    EXPECT_EQ(second.wait_exit(10s), 0);
    EXPECT_EQ(second.err(), "hoplarkette: Hoplarkette is already running\n");
    EXPECT_EQ(second.out(), "");
    EXPECT_TRUE(d.program->running());

    // The claim goes with the process, however it ends: after a crash the next start runs.
    d.program->kill_now();
    d.start_program();
    EXPECT_TRUE(d.stage_at(0, 600 - BELOW - STAGE_H, 800)) << d.where();
    EXPECT_EQ(d.program->out(), startup_lines(false));
    EXPECT_EQ(d.quit(), 0);
}

TEST(Desktop, SpansThePrimaryMonitorAndFollowsItsChanges) {
    Desk d(1600, 900);
    ASSERT_TRUE(d.ok());
    // Two monitors side by side, the shorter right one primary.
    ASSERT_TRUE(d.monitors({"left 800/200x900/200+0+0", "*right 800/200x700/200+800+0"}));
    d.start_program();
    EXPECT_TRUE(d.stage_at(800, 700 - BELOW - STAGE_H, 800)) << d.where();

    // The primary monitor grows narrower and taller: the layout is rebuilt for the new width.
    ASSERT_EQ(d.run({"xrandr", "--delmonitor", "right"}), 0);
    ASSERT_EQ(d.run({"xrandr", "--setmonitor", "*right", "700/200x900/200+800+0", "none"}), 0);
    EXPECT_TRUE(d.stage_at(800, 900 - BELOW - STAGE_H, 700)) << d.where();
    // The right wind-up key stands 45 px from the new right edge (its brass shows there).
    EXPECT_TRUE(wait_until(
        [&] {
            return d.screen->grab(800 + 700 - 60, 900 - BELOW - STAGE_H + 80, 30, 40).count(rgb("#D4A017")) > 0;
        },
        5s));

    // Primary moves to the left monitor.
    ASSERT_EQ(d.run({"xrandr", "--delmonitor", "right"}), 0);
    ASSERT_EQ(d.run({"xrandr", "--setmonitor", "right", "700/200x900/200+800+0", "none"}), 0);
    ASSERT_EQ(d.run({"xrandr", "--delmonitor", "left"}), 0);
    ASSERT_EQ(d.run({"xrandr", "--setmonitor", "*left", "800/200x900/200+0+0", "none"}), 0);
    EXPECT_TRUE(d.stage_at(0, 900 - BELOW - STAGE_H, 800)) << d.where();
    EXPECT_EQ(d.quit(), 0);
    EXPECT_EQ(d.program->err(), "");
}

// A dock on a connection of its own: a window that reserves a band along the screen's bottom
// edge through _NET_WM_STRUT_PARTIAL, as the bars of tiling window managers do.
class Dock {
public:
    Dock(const std::string& display, int x, int width) : d_(XOpenDisplay(display.c_str())), x_(x), width_(width) {
        if (!d_) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        w_ = XCreateWindow(d_, DefaultRootWindow(d_), x, 0, static_cast<unsigned>(width), 1, 0, CopyFromParent,
                           InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    }
    ~Dock() {
        if (d_) XCloseDisplay(d_);
    }
    bool ok() const { return d_ != nullptr; }

    // Reserves `height` px above the screen's bottom edge over the dock's columns (and stands there).
    void reserve(int height) {
        const int screen_h = DisplayHeight(d_, DefaultScreen(d_));
        XMoveResizeWindow(d_, w_, x_, screen_h - height, static_cast<unsigned>(width_), static_cast<unsigned>(height));
        const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, x_, x_ + width_ - 1};
        XChangeProperty(d_, w_, XInternAtom(d_, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 12);
        XFlush(d_);
    }
    void map(bool shown) {
        shown ? XMapWindow(d_, w_) : XUnmapWindow(d_, w_);
        XFlush(d_);
    }

private:
    Display* d_;
    Window w_ = None;
    int x_, width_;
};

TEST(Desktop, WithoutAWorkAreaStandsOnTheStrutsOfTheDocksOnItsMonitor) {
    Desk d(1600, 900);
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(d.monitors({"*left 800/200x900/200+0+0", "right 800/200x900/200+800+0"}));
    d.start_program();
    ASSERT_TRUE(d.stage_at(0, 900 - BELOW - STAGE_H, 800)) << "bare X server: " << d.where();

    // A dock on the other monitor keeps the stage where it was.
    Dock other(d.xvfb.display(), 800, 800);
    ASSERT_TRUE(other.ok());
    other.reserve(40);
    other.map(true);
    // A dock on the stage's monitor, its strut set before it shows, then grown while it shows.
    Dock own(d.xvfb.display(), 0, 800);
    own.reserve(30);
    own.map(true);
    EXPECT_TRUE(d.stage_at(0, 870 - STAGE_H, 800)) << "dock of 30 px: " << d.where();
    own.reserve(100);
    EXPECT_TRUE(d.stage_at(0, 800 - STAGE_H, 800)) << "dock grown to 100 px: " << d.where();

    // Hidden, the dock reserves nothing: the stage goes back to the gap kept on a bare X server.
    own.map(false);
    EXPECT_TRUE(d.stage_at(0, 900 - BELOW - STAGE_H, 800)) << "dock hidden: " << d.where();
    EXPECT_EQ(d.quit(), 0);
    EXPECT_EQ(d.program->err(), "");
}

// Window managers whose bars announce struts but no _NET_WORKAREA, each with a bottom bar.
TEST(Desktop, StandsOnTheBarOfAWindowManagerThatAnnouncesOnlyStruts) {
    struct Manager {
        const char* name;
        std::string config;  // its configuration file
        std::vector<std::string> argv;  // the configuration file's path follows
    };
    const Manager managers[] = {
        {"i3", "# i3 config file (v4)\nbar {\n  position bottom\n  status_command true\n}\n", {"i3", "-c"}},
        {"awesome",
         "local awful = require(\"awful\")\n"
         "awful.screen.connect_for_each_screen(function(s)\n"
         "  awful.wibar({ position = \"bottom\", screen = s, height = 26 })\nend)\n",
         {"awesome", "-c"}},
    };
    for (const Manager& m : managers) {
        SCOPED_TRACE(m.name);
        Desk d(1600, 900);
        ASSERT_TRUE(d.ok());
        std::vector<std::string> argv = m.argv;
        argv.push_back(d.temp_file(m.config));
        d.start(argv);
        ASSERT_TRUE(wait_until([&] { return d.bottom_strut() > 0; }, 20s)) << "no bar came up";
        const int bar = static_cast<int>(d.bottom_strut());
        ASSERT_TRUE(d.work_area().empty()) << "announces a work area: this case does not apply";
        d.start_program();
        EXPECT_TRUE(d.stage_at(0, 900 - bar - STAGE_H, 1600)) << "bar of " << bar << " px: " << d.where();
        EXPECT_EQ(d.quit(), 0);
    }
}

}  // namespace

#endif
