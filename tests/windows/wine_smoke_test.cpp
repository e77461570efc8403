// The Windows program as shipped: the ZIP of `make windows` unpacked into a fresh folder, its
// hoplarkette.exe started under Wine on a private Xvfb screen and driven with real XTEST input.
// Only what Wine can show is checked. Without a Wine virtual desktop, Wine's X11 driver turns
// the stage's key colour into the X window's shape: no key colour shows, the X windows beneath
// show between the drawings and clicks there reach them. While the cursor is read anywhere,
// buttons and keys reach Wine only through its own windows: the click that must set off an
// explosion goes to Wine's Notepad beside the stage.
//
// HOP_WINDOWS_ZIP is the ZIP, HOP_WINDOWS_SETUP the installer, HOP_WINE the project's Wine
// wrapper (scripts/windows-wine), HOP_WINE_PREFIX its default prefix and HOP_SHOTS the folder
// for the run's screenshots.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/beneath.h"
#include "support/lettering.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with GoogleTest's names.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::rgb;
using testsupport::Rgb;
using testsupport::run;
using testsupport::Shot;
using testsupport::wait_until;
using testsupport::XScreen;
using testsupport::Xvfb;
namespace fs = std::filesystem;

namespace {

constexpr int SW = 800;             // px, screen width
constexpr int SH = 600;             // px, screen height
constexpr int STAGE_TOP = 450;      // px: SH - the strip (150): Wine's work area is the whole screen
constexpr int GROUND_Y = 146;       // px, stage y inside the ground's body
constexpr int METER_X = SW - 110;   // px, left end of the energy meter's trough
constexpr int METER_Y = 144;        // px, stage y across the meter
constexpr int METER_W = 80;         // px, trough length
// Wine's first start on a screen brings up its own services (the prefix is set up beforehand).
constexpr auto START_LIMIT = 90s;

const Rgb GROUND = rgb("#5C3A1E");
const Rgb TROUGH = rgb("#2A1A08");
const Rgb KEY = rgb("#FF00FF");
const Rgb BENEATH = rgb(testsupport::BENEATH_COLOUR);  // an X window beneath the stage

// Whether the prefix's registry file `reg` sets `value` in a key whose path ends in `key`, to
// anything or (with `to`) to one of those data, case aside; "X11 Driver" matches also the
// per-program keys under AppDefaults.
bool sets(const fs::path& reg, const std::string& key, const std::string& value, const std::vector<std::string>& to = {}) {
    std::ifstream in(reg);
    const auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    const std::string name = lower("\"" + value + "\"=");
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) {
            const auto end = line.find(']');
            inside = end != std::string::npos && lower(line.substr(0, end)).ends_with(lower(key));
        } else if (inside && lower(line).starts_with(name)) {
            if (to.empty()) return true;
            for (const std::string& data : to)
                if (lower(line.substr(name.size())) == lower(data)) return true;
        }
    }
    return false;
}

// The unpacked ZIP, shared by the tests of this run.
fs::path unpacked;

class WineSmoke : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Wine makes and drops helper windows all the time: one may vanish between listing the
        // screen's windows and asking for its geometry. Such a window is skipped, not fatal.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        char pattern[] = "/tmp/hoptest-wine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        unpacked = pattern;
        ASSERT_EQ(run({"unzip", "-q", HOP_WINDOWS_ZIP, "-d", unpacked.string()}), 0) << HOP_WINDOWS_ZIP;
        fs::create_directories(HOP_SHOTS);
        // A new Wine prefix takes from seconds to minutes to set up; the tests' deadlines start after.
        Child prepare({HOP_WINE, "--prepare"}, {"DISPLAY"});
        ASSERT_EQ(prepare.wait_exit(300s), 0) << prepare.err();
    }
    static void TearDownTestSuite() { fs::remove_all(unpacked); }
};

// The ZIP's program under Wine on its own screen. Ending it also ends the prefix's wineserver,
// so that the next screen starts with Wine services of its own.
struct WineStage {
    Xvfb xvfb{SW, SH};
    std::unique_ptr<XScreen> screen;
    std::unique_ptr<Child> beneath, program;
    std::chrono::milliseconds to_first_window{0};
    fs::path script;
    std::vector<std::string> wine_env;  // WINEPREFIX when the stage runs in a prefix of its own

    // With `with_beneath`, an X window beneath the stage is up before the program starts. With
    // `prefix`, Wine runs in that prefix instead of the project's.
    explicit WineStage(bool with_beneath = false, const fs::path& prefix = {}) {
        if (!prefix.empty()) wine_env = {"WINEPREFIX=" + prefix.string()};
        if (!xvfb.ok()) return;
        screen = std::make_unique<XScreen>(xvfb.display());
        if (with_beneath) {
            script = unpacked / "beneath.tcl";
            std::ofstream(script) << testsupport::beneath_script("400x300+200+300");  // across the stage's middle
            beneath = std::make_unique<Child>(std::vector<std::string>{"wish8.6", script.string()},
                                              std::vector<std::string>{"DISPLAY=" + xvfb.display()});
            if (!wait_until([&] { return screen->pixel(400, 350) == BENEATH; }, 10s)) return;
        }
        const auto exe = unpacked / "hoplarkette" / "bin" / "hoplarkette.exe";
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> env = wine_env;
        env.push_back("DISPLAY=" + xvfb.display());
        program = std::make_unique<Child>(std::vector<std::string>{HOP_WINE, exe.string()}, env);
        if (!screen->ok() || !wait_until([&] { return screen->find("Hoplarkette_Overlay").has_value(); }, START_LIMIT))
            return;
        to_first_window = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    ~WineStage() {
        program.reset();
        beneath.reset();
        run({HOP_WINE, "--stop"}, wine_env);
    }

    // True once the stage and the "X" (`close_size` px square) are mapped.
    bool started(int close_size = 22) {
        return to_first_window.count() > 0 &&
               wait_until([&] { return screen->find_sized(close_size, close_size).has_value(); }, 10s);
    }
    Rgb stage_pixel(int x, int y) { return screen->pixel(x, STAGE_TOP + y); }
    // Pixels of the meter's row that show its fill rather than the empty trough.
    int meter_fill() {
        Shot row = screen->grab(METER_X, STAGE_TOP + METER_Y, METER_W, 1);
        return METER_W - row.count(TROUGH);
    }
    // Presses, holds for `ms` (longer than a 33 ms poll) and releases.
    void hold(const std::string& press, const std::string& release, const std::string& what, int ms = 150) {
        screen->xdotool({press, what});
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        screen->xdotool({release, what});
    }
    void screenshot(const std::string& name) {
        run({"import", "-display", xvfb.display(), "-window", "root", std::string(HOP_SHOTS) + "/" + name});
    }
};

TEST_F(WineSmoke, TheZipHoldsTheProgramBesideItsLibraries) {
    const fs::path top = unpacked / "hoplarkette";
    for (const char* file : {"bin/hoplarkette.exe", "bin/tcl86.dll", "bin/tk86.dll", "bin/zlib1.dll",
                             "lib/tcl8.6/init.tcl", "lib/tk8.6/tk.tcl"})
        EXPECT_TRUE(fs::is_regular_file(top / file)) << file;
    // Trimmed to what the program needs.
    EXPECT_FALSE(fs::exists(top / "lib/tcl8.6/tzdata"));
    EXPECT_FALSE(fs::exists(top / "lib/tk8.6/demos"));
}

TEST_F(WineSmoke, TheInstallerAddsAStartMenuEntryAndTheUninstallerTakesAllAway) {
    const char* prefix_env = std::getenv("WINEPREFIX");
    const fs::path drive_c = fs::path(prefix_env ? prefix_env : HOP_WINE_PREFIX) / "drive_c";
    const fs::path folder = drive_c / "hoptest-install";
    const fs::path entry = drive_c / "ProgramData/Microsoft/Windows/Start Menu/Programs/Hoplarkette/Hoplarkette.lnk";
    fs::remove_all(folder);
    // Silent, into a folder of the test's own (/D= comes last and takes the rest of the line).
    ASSERT_EQ(run({HOP_WINE, HOP_WINDOWS_SETUP, "/S", "/D=C:\\hoptest-install"}, {"DISPLAY"}), 0);
    for (const char* file : {"bin/hoplarkette.exe", "bin/tcl86.dll", "bin/tk86.dll", "bin/zlib1.dll",
                             "lib/tcl8.6/init.tcl", "lib/tk8.6/tk.tcl", "Uninstall.exe"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    EXPECT_TRUE(fs::is_regular_file(entry));

    // _?= runs the uninstaller in place and waits for it; it leaves only itself behind.
    ASSERT_EQ(run({HOP_WINE, (folder / "Uninstall.exe").string(), "/S", "_?=C:\\hoptest-install"}, {"DISPLAY"}), 0);
    EXPECT_FALSE(fs::exists(folder / "bin"));
    EXPECT_FALSE(fs::exists(folder / "lib"));
    EXPECT_FALSE(fs::exists(entry));
    run({HOP_WINE, "--stop"});
    fs::remove_all(folder);
}

TEST_F(WineSmoke, StageRunsReactsAndQuitsWithTheShortcut) {
    WineStage s;
    ASSERT_TRUE(s.started()) << s.program->err();
    std::cout << "first window under Wine after " << s.to_first_window.count() << " ms\n";

    auto stage = s.screen->find("Hoplarkette_Overlay");
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->x, 0);
    EXPECT_EQ(stage->y, STAGE_TOP);
    EXPECT_EQ(stage->width, SW);
    EXPECT_EQ(stage->height, 150);
    auto close = s.screen->find_sized(22, 22);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->x, SW - 28);
    EXPECT_EQ(close->y, STAGE_TOP + 4);

    // The first frames: the ground, and the "X" drawn above the stage.
    ASSERT_TRUE(wait_until([&] { return s.stage_pixel(300, GROUND_Y) == GROUND; }, 20s));
    EXPECT_TRUE(wait_until([&] { return s.screen->pixel(SW - 27, STAGE_TOP + 5) == rgb("#8B0000"); }, 5s));
    s.screenshot("wine-stage.png");

    // Sweeps across the stage wind the meter up. Once in a CI run the meter stood full before
    // any input (cause not found: a cursor reading far off at Wine's start would do it), so it is
    // first left to drain, about 20 s from full.
    int rest = 0;
    ASSERT_TRUE(wait_until([&] { return (rest = s.meter_fill()) <= 10; }, 40s)) << "meter never at rest: " << rest;
    std::vector<std::string> sweeps;
    for (int i = 0; i < 40; ++i)
        sweeps.insert(sweeps.end(), {"mousemove", std::to_string(i % 2 ? SW - 40 : 40),
                                     std::to_string(STAGE_TOP + (i % 2 ? 40 : 110)), "sleep", "0.04"});
    s.screen->xdotool(sweeps);
    EXPECT_TRUE(wait_until([&] { return s.meter_fill() >= rest + 20; }, 10s)) << "meter at rest: " << rest;

    // A held click in another application sets off an explosion: the ground flashes, a ring or
    // burst shows. Wine's Notepad is that application (Wine sees no click over the root window).
    Child notepad({HOP_WINE, "notepad"}, {"DISPLAY=" + s.xvfb.display(), "LC_ALL=C"});
    std::optional<testsupport::WindowInfo> editor;
    ASSERT_TRUE(wait_until([&] { return (editor = s.screen->find("Untitled - Notepad")).has_value(); }, 30s));
    ASSERT_TRUE(wait_until([&] { return s.stage_pixel(300, GROUND_Y) == GROUND; }, 10s));
    s.screen->xdotool({"mousemove", std::to_string(editor->x + editor->width / 2),
                       std::to_string(editor->y + editor->height / 2)});
    // A Notepad still busy starting handles the press and the release together, and the program
    // reads only "down now": the held click is repeated until one lands (Wine's latency only).
    const auto exploded = [&] {
        return s.stage_pixel(300, GROUND_Y) != GROUND && s.screen->grab(0, STAGE_TOP, SW, 150).count(rgb("#FFAA00")) > 0;
    };
    bool seen = false;
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
        s.hold("mousedown", "mouseup", "1");
        seen = wait_until(exploded, 3s);
    }
    EXPECT_TRUE(seen) << "explosion";
    s.screenshot("wine-explosion.png");

    // Ctrl+Shift+Q held across a quit poll, while Notepad has the focus, ends the program with 0.
    s.screen->xdotool({"keydown", "ctrl+shift+q"});
    const int status = s.program->wait_exit(10s);
    s.screen->xdotool({"keyup", "ctrl+shift+q"});
    EXPECT_EQ(status, 0) << s.program->err();
}

// The stage as Wine shows it without a virtual desktop: only its drawing, never the key colour;
// the X window beneath shows between the drawings, and a click there reaches it.
TEST_F(WineSmoke, StageShowsOnlyItsDrawingAndAClickBetweenReachesTheXWindowBeneath) {
    const char* prefix_env = std::getenv("WINEPREFIX");
    const fs::path prefix = prefix_env ? prefix_env : HOP_WINE_PREFIX;
    // What Wine does here depends on two settings of the prefix, both at their defaults.
    for (const char* reg : {"user.reg", "system.reg"}) {
        EXPECT_FALSE(sets(prefix / reg, "Explorer", "Desktop")) << reg << " forces a virtual desktop";
        EXPECT_FALSE(sets(prefix / reg, "X11 Driver", "ShapeLayeredWindows", {"\"n\"", "\"false\"", "\"0\"", "dword:00000000"}))
            << reg << " turns ShapeLayeredWindows off";
    }
    WineStage s(true);
    ASSERT_TRUE(s.beneath && s.screen->pixel(400, 350) == BENEATH) << "the window beneath did not show";
    ASSERT_TRUE(s.started()) << s.program->err();
    ASSERT_TRUE(wait_until([&] { return s.stage_pixel(300, GROUND_Y) == GROUND; }, 20s));

    // Over the window beneath (x from 200 to 600) most of the stage's rectangle shows it, and
    // nowhere on the screen the key colour.
    const auto over_beneath = [&] { return s.screen->grab(200, STAGE_TOP, 400, 150); };
    EXPECT_TRUE(wait_until([&] { return over_beneath().count(BENEATH) > 400 * 150 / 3; }, 10s))
        << over_beneath().count(BENEATH) << " px of the window beneath";
    EXPECT_EQ(s.screen->grab(0, 0, SW, SH).count(KEY), 0);
    s.screenshot("wine-beneath.png");

    // A click on an empty part of the stage: a spot where the window beneath shows all around.
    const Shot shot = over_beneath();
    int cx = -1, cy = -1;
    for (int y = STAGE_TOP + 30; y < STAGE_TOP + 120 && cx < 0; y += 4)
        for (int x = 230; x < 570 && cx < 0; x += 4)
            if (shot.count_in(BENEATH, x - 8, y - 8, x + 9, y + 9) == 17 * 17) {
                cx = x;
                cy = y;
            }
    ASSERT_GE(cx, 0) << "no empty part of the stage over the window beneath";
    s.screen->xdotool({"mousemove", std::to_string(cx), std::to_string(cy)});
    s.hold("mousedown", "mouseup", "1", 80);
    EXPECT_TRUE(wait_until([&] { return s.beneath->out().find("click") != std::string::npos; }, 5s))
        << "the click at " << cx << "," << cy << " stayed with the stage";
    EXPECT_TRUE(s.program->running());
}

// At 150 % and 200 % (Wine's LogPixels 144 and 192, in a copy of the prefix with that one
// setting) the strip is 150 logical px on the bottom of the work area, the "X" and its margins
// grow with it, the title stays inside its banner, and the stage still shows only its drawing.
TEST_F(WineSmoke, AtLogPixels144And192TheStripAndItsWordsGrowTogether) {
    const char* prefix_env = std::getenv("WINEPREFIX");
    const fs::path base = prefix_env ? prefix_env : HOP_WINE_PREFIX;
    for (const int dpi : {144, 192}) {
        SCOPED_TRACE("LogPixels " + std::to_string(dpi));
        const double scale = dpi / 96.0;
        const auto px = [&](double logical) { return static_cast<int>(std::lround(logical * scale)); };
        const fs::path prefix = unpacked / ("prefix-" + std::to_string(dpi));
        ASSERT_EQ(run({"cp", "-a", base.string(), prefix.string()}), 0);
        const std::vector<std::string> env = {"WINEPREFIX=" + prefix.string(), "DISPLAY"};
        ASSERT_EQ(run({HOP_WINE, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                       "/d", std::to_string(dpi), "/f"}, env), 0);
        ASSERT_EQ(run({HOP_WINE, "--stop"}, env), 0);  // the wineserver reads it at its start

        WineStage s(false, prefix);
        const int height = px(150), top = SH - height, close_size = px(22);
        ASSERT_TRUE(s.started(close_size)) << s.program->err();
        const auto stage = s.screen->find("Hoplarkette_Overlay");
        ASSERT_TRUE(stage);
        EXPECT_EQ(stage->y, top);
        EXPECT_EQ(stage->width, SW);
        EXPECT_EQ(stage->height, height);
        const auto close = s.screen->find_sized(close_size, close_size);
        ASSERT_TRUE(close);
        EXPECT_EQ(close->x, SW - close_size - px(6));
        EXPECT_EQ(close->y, top + px(4));

        // The banner: 7 logical px a character and 24 more, 18 high, centred at (SW / 2, 24) logical.
        const double half_w = (7.0 * 15 + 24) / 2 * scale;
        const int left = static_cast<int>(std::lround(SW / 2.0 - half_w));
        const int right = static_cast<int>(std::lround(SW / 2.0 + half_w));
        ASSERT_TRUE(wait_until([&] { return s.screen->pixel(left + px(5), top + px(20)) == rgb("#8B0000"); }, 20s))
            << "banner cloth";
        // Wine may show the cloth a moment before the lettering.
        int first = -1, last = -1;
        wait_until([&] {
            Shot strip = s.screen->grab(0, top, SW, height);
            strip.y0 = 0;
            std::tie(first, last) = testsupport::lettering_columns(strip, left, right, px(24), px(3), px(2));
            return first > left + px(2) && last < right - px(2) && last - first > px(0.8 * 7 * 15);
        }, 10s);
        s.screenshot("wine-scale-" + std::to_string(dpi) + ".png");
        EXPECT_GT(first, left + px(2)) << "the lettering starts inside the frame";
        EXPECT_LT(last, right - px(2)) << "the lettering ends inside the frame";
        EXPECT_GT(last - first, px(0.8 * 7 * 15)) << "the lettering keeps its size to the banner's";
        EXPECT_EQ(s.screen->grab(0, 0, SW, SH).count(KEY), 0) << "the key colour shows";

        s.screen->xdotool({"mousemove", std::to_string(close->x + close_size / 2), std::to_string(close->y + close_size / 2)});
        s.hold("mousedown", "mouseup", "1");
        EXPECT_EQ(s.program->wait_exit(10s), 0) << s.program->err();
    }
}

TEST_F(WineSmoke, AClickOnTheCloseButtonQuits) {
    WineStage s;
    ASSERT_TRUE(s.started()) << s.program->err();
    ASSERT_TRUE(wait_until([&] { return s.screen->pixel(SW - 27, STAGE_TOP + 5) == rgb("#8B0000"); }, 20s));
    s.screen->xdotool({"mousemove", std::to_string(SW - 17), std::to_string(STAGE_TOP + 15)});
    s.hold("mousedown", "mouseup", "1");
    EXPECT_EQ(s.program->wait_exit(10s), 0) << s.program->err();
    EXPECT_FALSE(s.screen->find("Hoplarkette_Overlay"));
}

}  // namespace
