// Where the stage goes on the desktop and when it steps aside: the placement arithmetic, and
// the desktop operations of each system against stand-ins for its calls.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/placement.h"
#include "platform/macos/mac.h"
#include "platform/win32/windows_desktop.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_dock.h"
#include "stage/layout.h"
#include "stage/palette.h"

namespace {

std::string show(const ScreenRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

// ---- placement -----------------------------------------------------------------------------

TEST(Placement, StandsOnTheWorkAreaOfItsMonitor) {
    constexpr int BELOW = TASKBAR_HEIGHT;  // px left free without a work area on this system
    struct Case {
        const char* what;
        int screen_w, screen_h;
        Desktop desktop;
        ScreenRect stage;
        int close_x, close_y;
    };
    const Case cases[] = {
        {"nothing known: the fixed formula", 800, 600, {}, {0, 600 - BELOW - 150, 800, 150}, 772, 600 - BELOW - 150 + 4},
        {"panel of 30 px at the bottom", 1600, 900, {{0, 0, 1600, 900}, {0, 0, 1600, 870}}, {0, 720, 1600, 150}, 1572, 724},
        {"panel of 40 px at the top", 1600, 900, {{0, 0, 1600, 900}, {0, 40, 1600, 860}}, {0, 750, 1600, 150}, 1572, 754},
        {"panel taller than the formula's gap", 800, 600, {{0, 0, 800, 600}, {0, 0, 800, 400}}, {0, 250, 800, 150}, 772, 254},
        {"work area known, monitor not", 1600, 900, {{}, {0, 0, 1600, 870}}, {0, 720, 1600, 150}, 1572, 724},
        {"primary monitor on the right, shorter", 1600, 900, {{800, 0, 800, 700}, {0, 0, 1600, 870}},
         {800, 550, 800, 150}, 1572, 554},
        {"work area beside the monitor", 1600, 900, {{800, 0, 800, 700}, {0, 0, 700, 900}},
         {800, 700 - BELOW - 150, 800, 150}, 1572, 700 - BELOW - 150 + 4},
        {"screen shorter than stage and gap", 60, 180, {}, {0, 0, 60, 150}, 32, 4},
        {"screen shorter than the stage", 320, 100, {}, {0, 0, 320, 150}, 292, 4},
        {"screen smaller than the button", 20, 20, {}, {0, 0, 20, 150}, 0, 0},
        {"monitor below another", 1024, 1368, {{0, 600, 1024, 768}, {0, 600, 1024, 740}}, {0, 1190, 1024, 150}, 996, 1194},
    };
    for (const Case& c : cases) {
        const StagePlace p = place_stage(c.screen_w, c.screen_h, c.desktop);
        EXPECT_EQ(show(p.stage), show(c.stage)) << c.what;
        EXPECT_EQ(p.close_x, c.close_x) << c.what;
        EXPECT_EQ(p.close_y, c.close_y) << c.what;
        // The button always lies wholly on the monitor when the monitor can hold it.
        if (p.monitor.width >= CLOSE_SIZE && p.monitor.height >= CLOSE_SIZE) {
            EXPECT_GE(p.close_x, p.monitor.x) << c.what;
            EXPECT_LE(p.close_x + CLOSE_SIZE, p.monitor.right()) << c.what;
            EXPECT_GE(p.close_y, p.monitor.y) << c.what;
            EXPECT_LE(p.close_y + CLOSE_SIZE, p.monitor.bottom()) << c.what;
        }
    }
}

TEST(Placement, AtADeviceScaleTheStripAndTheXGrowWithIt) {
    constexpr int BELOW = TASKBAR_HEIGHT;  // logical px left free without a work area
    struct Case {
        double scale;
        ScreenRect work_area;      // on a 1600 x 900 monitor
        ScreenRect stage;          // device px
        int close_x, close_y, close_size;
        int logical_width;         // what the show is laid out for
    };
    const Case cases[] = {
        {1.0, {0, 0, 1600, 870}, {0, 720, 1600, 150}, 1572, 724, 22, 1600},
        {1.25, {0, 0, 1600, 870}, {0, 682, 1600, 188}, 1564, 687, 28, 1280},
        {1.5, {0, 0, 1600, 870}, {0, 645, 1600, 225}, 1558, 651, 33, 1067},
        {2.0, {0, 0, 1600, 870}, {0, 570, 1600, 300}, 1544, 578, 44, 800},
        {2.0, {}, {0, 900 - 2 * BELOW - 300, 1600, 300}, 1544, 900 - 2 * BELOW - 300 + 8, 44, 800},
        {3.0, {0, 0, 1600, 870}, {0, 420, 1600, 450}, 1516, 432, 66, 533},
        // The strip taller than the monitor: it stands on the top edge, the "X" on the monitor.
        {8.0, {0, 0, 1600, 870}, {0, 0, 1600, 1200}, 1376, 32, 176, 200},
    };
    for (const Case& c : cases) {
        Desktop d{{0, 0, 1600, 900}, c.work_area};
        d.scale = c.scale;
        const StagePlace p = place_stage(1600, 900, d);
        EXPECT_EQ(show(p.stage), show(c.stage)) << c.scale;
        EXPECT_EQ(p.close_x, c.close_x) << c.scale;
        EXPECT_EQ(p.close_y, c.close_y) << c.scale;
        EXPECT_EQ(p.close_size, c.close_size) << c.scale;
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_EQ(logical_width(p), c.logical_width) << c.scale;
    }
}

TEST(Placement, TheStageStepsAsideOnlyForAFullScreenWindowOnItsMonitor) {
    std::vector<ScreenRect> asked;
    bool full = false;
    DesktopServices p;
    p.read = [] { return Desktop{{800, 0, 800, 700}, {0, 0, 1600, 870}}; };
    p.full_screen = [&](const ScreenRect& monitor) {
        asked.push_back(monitor);
        return full;
    };
    StageState state = read_stage_state(p, 1600, 900);
    EXPECT_FALSE(state.away);
    EXPECT_EQ(show(state.place.stage), "800x150+800+550");
    full = true;
    state = read_stage_state(p, 1600, 900);
    EXPECT_TRUE(state.away);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(show(asked[1]), "800x700+800+0");  // the stage's own monitor is the one asked about
}

// A screen nobody can see (screen saver, display off, locked session) sends the stage aside as a
// full-screen window does, on whichever monitor; a docked stage, which full-screen windows
// cover, steps aside only for the unseen screen.
TEST(Placement, TheStageStepsAsideWhileNobodyCanSeeTheScreen) {
    struct Case {
        bool full, unseen, away, docked_away;
    };
    const Case cases[] = {
        {false, false, false, false}, {true, false, true, false}, {false, true, true, true}, {true, true, true, true}};
    for (const Case& c : cases) {
        DesktopServices p;
        p.read = [] { return Desktop{{0, 0, 1600, 900}, {0, 0, 1600, 870}}; };
        p.full_screen = [&](const ScreenRect&) { return c.full; };
        p.unseen = [&] { return c.unseen; };
        EXPECT_EQ(read_stage_state(p, 1600, 900).away, c.away) << c.full << c.unseen;
        EXPECT_EQ(read_docked_state(p, 1600, 900, {}).away, c.docked_away) << c.full << c.unseen;
    }
}

// A docked stage reserves the band from its top edge down, so the work area that the window
// manager announces afterwards ends at that edge: the stage must not chase it upwards, yet follow
// every other change.
TEST(Placement, ADockedStageKeepsOffItsOwnBandAndFollowsTheRest) {
    const ScreenRect monitor{0, 0, 1280, 720};
    const StagePlace docked = place_stage(1280, 720, {monitor, {0, 32, 1280, 688}});  // top bar only
    ASSERT_EQ(show(docked.stage), "1280x150+0+570");
    struct Case {
        const char* what;
        Desktop desktop;
        StagePlace now;
        const char* expected;
    };
    const Case cases[] = {
        {"first place: on the work area's bottom", {monitor, {0, 32, 1280, 688}}, {}, "1280x150+0+570"},
        {"its own band in force: stays", {monitor, {0, 32, 1280, 538}}, docked, "1280x150+0+570"},
        {"its own band, the work area known without a monitor", {{}, {0, 32, 1280, 538}},
         place_stage(1280, 720, {{}, {0, 32, 1280, 688}}), "1280x150+0+570"},
        {"a panel grown past its band: up onto the panel", {monitor, {0, 32, 1280, 468}}, docked, "1280x150+0+350"},
        {"its band not in force (the window manager restarted)", {monitor, {0, 32, 1280, 688}}, docked,
         "1280x150+0+570"},
        {"a work area ending lower than its top: down onto it", {monitor, {0, 32, 1280, 600}}, docked,
         "1280x150+0+482"},
        {"another monitor, whose work area ends where the stage's top was", {{0, 0, 1024, 570}, {0, 0, 1024, 570}},
         docked, "1024x150+0+420"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(place_docked(1280, 720, c.desktop, c.now).stage), c.expected) << c.what;

    // Read through the desktop services, the docked stage does not step aside for a full-screen
    // window: it covers the stage.
    DesktopServices d;
    d.read = [&] { return Desktop{monitor, {0, 32, 1280, 538}}; };
    d.full_screen = [](const ScreenRect&) { return true; };
    const StageState state = read_docked_state(d, 1280, 720, docked);
    EXPECT_FALSE(state.away);
    EXPECT_EQ(state.place, docked);
}

TEST(Placement, WithoutDesktopOperationsNothingChangesAndNothingIsInTheWay) {
    Platform p = make_constant_platform();
    EXPECT_FALSE(p.desktop.changed());
    EXPECT_TRUE(p.instance.claim());
    const StageState state = read_stage_state(p.desktop, 700, 600);
    EXPECT_FALSE(state.away);
    EXPECT_EQ(show(state.place.stage), "700x150+0+" + std::to_string(600 - TASKBAR_HEIGHT - 150));
}

// ---- X11: choosing the monitor and the work area ----------------------------------------

TEST(X11Desktop, ThePrimaryMonitorElseTheFirst) {
    const ScreenRect left{0, 0, 800, 900}, right{800, 0, 800, 700};
    EXPECT_EQ(choose_monitor({{left, false}, {right, true}}), right);
    EXPECT_EQ(choose_monitor({{left, false}, {right, false}}), left);
    EXPECT_TRUE(choose_monitor({}).empty());
}

TEST(X11Desktop, BlankedWhileTheScreenSaverRunsOrDPMSPowersTheDisplayDown) {
    struct Case {
        int saver;    // 0 off, 1 on, 2 cycling, 3 disabled
        bool dpms;    // DPMS enabled
        int level;    // 0 on, 1 standby, 2 suspend, 3 off
        bool blanked;
    };
    const Case cases[] = {
        {0, false, 0, false}, {1, false, 0, true},  {2, false, 0, true},  {3, false, 0, false},
        {0, true, 0, false},  {0, true, 1, true},   {0, true, 2, true},   {0, true, 3, true},
        {0, false, 3, false},  // DPMS disabled: its level says nothing
        {3, true, 3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_blanked(c.saver, c.dpms, c.level), c.blanked) << c.saver << " " << c.dpms << " " << c.level;
}

TEST(X11Desktop, TheWorkAreaOfTheCurrentDesktop) {
    const std::vector<long> two = {0, 0, 1600, 870, 0, 40, 1600, 860};
    EXPECT_EQ(work_area_of(two, 0), (ScreenRect{0, 0, 1600, 870}));
    EXPECT_EQ(work_area_of(two, 1), (ScreenRect{0, 40, 1600, 860}));
    EXPECT_TRUE(work_area_of(two, 2).empty());            // a desktop the list does not cover
    EXPECT_TRUE(work_area_of(two, -1).empty());
    EXPECT_TRUE(work_area_of({0, 0, 1600}, 0).empty());  // cut short
    EXPECT_TRUE(work_area_of({}, 0).empty());             // no window manager
}

TEST(X11Desktop, TheWorkAreaFromTheStrutsOfTheDocks) {
    // Two monitors side by side on a 3600x1200 screen: 1920x1080 (primary) at the left,
    // 1680x1200 at the right.
    const ScreenRect primary{0, 0, 1920, 1080}, right{1920, 0, 1680, 1200};
    const int W = 3600, H = 1200;
    struct Case {
        const char* what;
        ScreenRect monitor;
        std::vector<std::vector<long>> struts;
        ScreenRect expected;
    };
    const Case cases[] = {
        {"no strut: nothing said", primary, {}, {}},
        {"a bar at the primary's bottom (reaching 120 px up from the screen's taller bottom edge)", primary,
         {{0, 0, 0, 150, 0, 0, 0, 0, 0, 0, 0, 1919}}, {0, 0, 1920, 1050}},
        {"that bar seen from the right monitor", right, {{0, 0, 0, 150, 0, 0, 0, 0, 0, 0, 0, 1919}}, {}},
        {"a 30 px bar at the right monitor's bottom", primary, {{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1920, 3599}}, {}},
        {"the old four-value form spans the whole edge", primary, {{0, 0, 0, 150}}, {0, 0, 1920, 1050}},
        {"the old form at the bottom misses a monitor that ends higher up", primary, {{0, 0, 0, 40}}, {}},
        {"a top bar and a left dock on the primary, a bottom bar on both", primary,
         {{0, 0, 24, 0, 0, 0, 0, 0, 0, 1919, 0, 0}, {48, 0, 0, 0, 24, 1079, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 160, 0, 0, 0, 0, 0, 0, 0, 3599}},
         {48, 24, 1872, 1016}},
        {"a right dock on the right monitor", right, {{0, 64, 0, 0, 0, 0, 0, 1199, 0, 0, 0, 0}}, {1920, 0, 1616, 1200}},
        {"the tallest of two bottom bars counts", primary,
         {{0, 0, 0, 150, 0, 0, 0, 0, 0, 0, 0, 1919}, {0, 0, 0, 180, 0, 0, 0, 0, 0, 0, 0, 959}}, {0, 0, 1920, 1020}},
        {"a range of 0 to 0 spans the whole edge", right, {{0, 0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {1920, 21, 1680, 1179}},
        {"a strut of nothing is none", primary, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {}},
        {"values cut short are no strut", primary, {{0, 0, 0, 150, 0, 0}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(work_area_from_struts(c.monitor, W, H, c.struts)), show(c.expected)) << c.what;
}

// The strut a docked stage writes reserves its band on its own monitor, as a window manager
// reads it (the same reading as the program's own, for desktops without a work area).
TEST(X11Desktop, TheDocksStrutReservesItsBandOnItsMonitorOnly) {
    const int W = 3200, H = 1080;  // 1920x1080 at the left, 1280x720 at the right
    const ScreenRect left{0, 0, 1920, 1080}, right{1920, 0, 1280, 720};
    const ScreenRect stage{1920, 520, 1280, 150};  // on a 50 px panel of the right monitor
    const std::array<long, 12> strut = bottom_strut(stage, H);
    EXPECT_EQ(strut[3], H - 520);
    EXPECT_EQ(strut[10], 1920);
    EXPECT_EQ(strut[11], 3199);
    const std::vector<long> values(strut.begin(), strut.end());
    EXPECT_EQ(show(work_area_from_struts(right, W, H, {values})), "1280x520+1920+0");  // ends at the stage's top
    EXPECT_EQ(show(work_area_from_struts(left, W, H, {values})), "0x0+0+0");          // reaches no other monitor
}

TEST(X11Desktop, DockedOnlyWhereTheWindowManagerKeepsDocksAndStruts) {
    const std::vector<std::string> weston = {"_NET_WM_MOVERESIZE", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
                                             "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                             "_NET_ACTIVE_WINDOW"};
    std::vector<std::string> mutter = weston;
    mutter.insert(mutter.end(), {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STRUT",
                                 "_NET_WM_STRUT_PARTIAL", "_NET_WORKAREA"});
    EXPECT_TRUE(keeps_docks(mutter));
    EXPECT_FALSE(keeps_docks(weston));
    EXPECT_FALSE(keeps_docks({}));  // no window manager
    EXPECT_TRUE(keeps_docks({"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STRUT"}));          // the older strut will do
    EXPECT_FALSE(keeps_docks({"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"}));            // struts without docks
    EXPECT_FALSE(keeps_docks({"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE"}));  // docks without struts
}

// ---- Windows against fake user32, shell32 and kernel32 ----------------------------------

struct FakeWin32 {
    bool work_area_ok = true;
    win32::RECT work_area{0, 0, 1920, 1032};
    std::vector<std::uint32_t> actions;  // SystemParametersInfoW's actions asked
    std::int32_t screen_w = 1920, screen_h = 1080;
    std::int32_t notification_result = 0;  // S_OK
    std::int32_t notification_state = 5;   // accepts notifications
    void* mutex = reinterpret_cast<void*>(std::uintptr_t{0x44});
    std::uint32_t last_error = 0;
    std::u16string mutex_name;
    int mutex_owner_flag = -1;
    bool locked = false;        // the input desktop cannot be opened
    int desktops_open = 0;      // opened and not yet closed
    std::int32_t saver_running = 0;
    // The display's registration: the callback record, and whether the register call answers success.
    const win32::DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS* display_recipient = nullptr;
    std::uint32_t register_result = 0;  // ERROR_SUCCESS
    int unregistered = 0;
};
FakeWin32 win;

std::int32_t HOP_WINAPI fake_spi(std::uint32_t action, std::uint32_t, void* data, std::uint32_t) {
    win.actions.push_back(action);
    if (action == win32::SPI_GETSCREENSAVERRUNNING) {
        *static_cast<std::int32_t*>(data) = win.saver_running;
        return 1;
    }
    if (!win.work_area_ok) return 0;
    *static_cast<win32::RECT*>(data) = win.work_area;
    return 1;
}
void* HOP_WINAPI fake_open_input_desktop(std::uint32_t, std::int32_t, std::uint32_t access) {
    EXPECT_EQ(access, win32::DESKTOP_SWITCHDESKTOP);
    if (win.locked) return nullptr;
    ++win.desktops_open;
    return reinterpret_cast<void*>(std::uintptr_t{0x88});
}
std::int32_t HOP_WINAPI fake_close_desktop(void* desktop) {
    EXPECT_EQ(desktop, reinterpret_cast<void*>(std::uintptr_t{0x88}));
    --win.desktops_open;
    return 1;
}
std::uint32_t HOP_WINAPI fake_power_register(const win32::GUID* setting, std::uint32_t flags, void* recipient,
                                             void** registration) {
    EXPECT_EQ(*setting, win32::GUID_CONSOLE_DISPLAY_STATE);
    EXPECT_EQ(flags, win32::DEVICE_NOTIFY_CALLBACK);
    if (win.register_result != 0) return win.register_result;
    win.display_recipient = static_cast<const win32::DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS*>(recipient);
    *registration = reinterpret_cast<void*>(std::uintptr_t{0x99});
    return 0;
}
std::uint32_t HOP_WINAPI fake_power_unregister(void* registration) {
    EXPECT_EQ(registration, reinterpret_cast<void*>(std::uintptr_t{0x99}));
    ++win.unregistered;
    return 0;
}

// Tells the registered callback that the display's state is now `state` (0 off, 1 on, 2 dimmed).
void display_becomes(std::uint32_t state, const win32::GUID& setting = win32::GUID_CONSOLE_DISPLAY_STATE) {
    win32::POWERBROADCAST_SETTING news;
    news.setting = setting;
    news.data_length = sizeof state;
    std::uint8_t bytes[sizeof news + sizeof state] = {};  // the record with its value after it
    std::memcpy(bytes, &news, sizeof news);
    std::memcpy(bytes + offsetof(win32::POWERBROADCAST_SETTING, data), &state, sizeof state);
    ASSERT_NE(win.display_recipient, nullptr);
    win.display_recipient->callback(win.display_recipient->context, win32::PBT_POWERSETTINGCHANGE, bytes);
}
std::int32_t HOP_WINAPI fake_metrics(std::int32_t index) {
    return index == win32::SM_CXSCREEN ? win.screen_w : index == win32::SM_CYSCREEN ? win.screen_h : -1;
}
std::int32_t HOP_WINAPI fake_notification_state(std::int32_t* state) {
    *state = win.notification_state;
    return win.notification_result;
}
void* HOP_WINAPI fake_create_mutex(void*, std::int32_t owner, const char16_t* name) {
    win.mutex_name = name;
    win.mutex_owner_flag = owner;
    return win.mutex;
}
std::uint32_t HOP_WINAPI fake_last_error() { return win.last_error; }

class Win32DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { win = FakeWin32{}; }
    static Platform platform() {
        Win32Desktop calls;
        calls.SystemParametersInfoW = fake_spi;
        calls.GetSystemMetrics = fake_metrics;
        calls.SHQueryUserNotificationState = fake_notification_state;
        calls.CreateMutexW = fake_create_mutex;
        calls.GetLastError = fake_last_error;
        calls.OpenInputDesktop = fake_open_input_desktop;
        calls.CloseDesktop = fake_close_desktop;
        calls.PowerSettingRegisterNotification = fake_power_register;
        calls.PowerSettingUnregisterNotification = fake_power_unregister;
        Platform p;
        add_win32_desktop(p, calls);
        return p;
    }
};

TEST_F(Win32DesktopTest, PrimaryMonitorAndItsWorkAreaFromUser32) {
    Platform p = platform();
    Desktop d = p.desktop.read();
    EXPECT_EQ(show(d.monitor), "1920x1080+0+0");
    EXPECT_EQ(show(d.work_area), "1920x1032+0+0");
    EXPECT_EQ(win.actions, std::vector<std::uint32_t>{0x0030});
    EXPECT_TRUE(p.desktop.changed());  // no notice of changes: every look reads afresh

    win.work_area = {0, 40, 1920, 1080};  // taskbar moved to the top
    EXPECT_EQ(show(p.desktop.read().work_area), "1920x1040+0+40");
    win.work_area_ok = false;
    EXPECT_TRUE(p.desktop.read().work_area.empty());

    // On an 800 by 600 screen with its 48 px taskbar the stage covers y 402 to 552.
    win = FakeWin32{};
    win.screen_w = 800;
    win.screen_h = 600;
    win.work_area = {0, 0, 800, 552};
    const StagePlace place = place_stage(800, 600, p.desktop.read());
    EXPECT_EQ(show(place.stage), "800x150+0+402");
    EXPECT_EQ(place.close_x, 772);
    EXPECT_EQ(place.close_y, 406);
}

TEST_F(Win32DesktopTest, BusyDirect3DAndPresentationModeMeanFullScreen) {
    Platform p = platform();
    for (std::int32_t state = 1; state <= 7; ++state) {
        win.notification_state = state;
        EXPECT_EQ(p.desktop.full_screen({0, 0, 1920, 1080}), state >= 2 && state <= 4) << state;
    }
    win.notification_state = 2;
    win.notification_result = static_cast<std::int32_t>(0x80004005u);  // E_FAIL
    EXPECT_FALSE(p.desktop.full_screen({}));
}

// A locked session, a running screen saver and a display that is off each hide the screen alone;
// once it ends the screen is seen again.
TEST_F(Win32DesktopTest, LockedScreenSaverOrDisplayOffMeanUnseen) {
    struct Case {
        const char* what;
        void (*begin)();
        void (*end)();
    };
    const Case cases[] = {
        {"locked", [] { win.locked = true; }, [] { win.locked = false; }},
        {"screen saver", [] { win.saver_running = 1; }, [] { win.saver_running = 0; }},
        {"display off", [] { display_becomes(0); }, [] { display_becomes(1); }},
    };
    Platform p = platform();
    EXPECT_FALSE(p.desktop.unseen());
    for (const Case& c : cases) {
        c.begin();
        EXPECT_TRUE(p.desktop.unseen()) << c.what;
        EXPECT_TRUE(read_stage_state(p.desktop, 1920, 1080).away) << c.what;
        c.end();
        EXPECT_FALSE(p.desktop.unseen()) << c.what << " ended";
        EXPECT_EQ(win.desktops_open, 0) << c.what;  // every desktop opened is closed again
    }
    display_becomes(2);  // dimmed: still seen
    EXPECT_FALSE(p.desktop.unseen());
    display_becomes(0, win32::GUID{1, 2, 3, {}});  // another setting's news
    EXPECT_FALSE(p.desktop.unseen());

    // The registration ends with the last copy of the operations.
    EXPECT_EQ(win.unregistered, 0);
    p = Platform{};
    EXPECT_EQ(win.unregistered, 1);

    // powrprof refuses: the other two still count.
    win.register_result = 5;  // ERROR_ACCESS_DENIED
    win.display_recipient = nullptr;
    Platform refused = platform();
    EXPECT_EQ(win.display_recipient, nullptr);
    EXPECT_FALSE(refused.desktop.unseen());
    win.saver_running = 1;
    EXPECT_TRUE(refused.desktop.unseen());
}

TEST_F(Win32DesktopTest, ANamedMutexOfTheSessionLetsOneRun) {
    Platform p = platform();
    EXPECT_TRUE(p.instance.claim());
    EXPECT_EQ(win.mutex_name, u"Local\\Hoplarkette");
    EXPECT_EQ(win.mutex_owner_flag, 0);
    win.last_error = win32::ERROR_ALREADY_EXISTS;
    EXPECT_FALSE(p.instance.claim());
    win.mutex = nullptr;  // the mutex cannot be made: run rather than never
    EXPECT_TRUE(p.instance.claim());
}

TEST_F(Win32DesktopTest, UnboundFunctionsLeaveTheirOperationsOut) {
    Platform p;
    add_win32_desktop(p, Win32Desktop{});
    win.notification_state = 2;
    EXPECT_TRUE(p.desktop.read().monitor.empty());
    EXPECT_FALSE(p.desktop.changed());
    EXPECT_FALSE(p.desktop.full_screen({}));
    win.locked = true;
    EXPECT_FALSE(p.desktop.unseen());
    EXPECT_TRUE(p.instance.claim());
    EXPECT_TRUE(win.actions.empty());
    EXPECT_TRUE(win.mutex_name.empty());
}

// ---- macOS against a fake NSScreen --------------------------------------------------------

MacInput mac_input(bool loaded, bool screen, MacRect frame, MacRect visible) {
    MacInput in;
    in.loaded = loaded;
    in.mouse_location = [] { return MacPoint{}; };
    in.main_screen_height = [frame] { return frame.height; };
    in.pressed_mouse_buttons = [] { return 0ul; };
    in.key_state = [](int) { return false; };
    in.main_screen_frames = [=](MacRect& f, MacRect& v) {
        f = frame;
        v = visible;
        return screen;
    };
    return in;
}

TEST(MacDesktop, TheMainScreenAndItsVisibleFrameWithYTurnedDown) {
    // 1440 by 900 with a 25 px menu bar at the top and a 70 px Dock at the bottom.
    const MacRect frame{0, 0, 1440, 900}, visible{0, 70, 1440, 805};
    for (bool loaded : {true, false}) {  // the desktop needs no input bindings
        std::ostringstream warnings;
        Platform p = make_mac_platform(mac_input(loaded, true, frame, visible), warnings);
        const Desktop d = p.desktop.read();
        EXPECT_EQ(show(d.monitor), "1440x900+0+0") << loaded;
        EXPECT_EQ(show(d.work_area), "1440x805+0+25") << loaded;
        EXPECT_EQ(show(place_stage(1440, 900, d).stage), "1440x150+0+680") << loaded;
        EXPECT_TRUE(p.desktop.changed());
        EXPECT_FALSE(p.desktop.full_screen(d.monitor));
    }
    std::ostringstream warnings;
    Platform none = make_mac_platform(mac_input(true, false, frame, visible), warnings);
    EXPECT_TRUE(none.desktop.read().monitor.empty());  // no screen attached
}

}  // namespace
