// The device scale each system answers, from stand-ins for what it is asked.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/scale.h"
#include "platform/win32/windows_desktop.h"

namespace {

// The quotient dpi / 96 holds from 24 to 960 with both ends included, so 24 gives 0.25 and 960
// gives 10. A value beyond them is not clamped: 23.9 and 961 answer 1, as do zero, negatives, NaN
// and infinity.
TEST(Scale, DpiOverNinetySixWithinBelievedBounds) {
    struct Case {
        double dpi;
        double scale;
    };
    const Case cases[] = {
        {96, 1.0},   {120, 1.25}, {144, 1.5},  {192, 2.0},    {144.5, 144.5 / 96}, {72, 0.75},
        {24, 0.25},  {960, 10.0}, {23.9, 1.0}, {961, 1.0},    {0, 1.0},            {-144, 1.0},
        {1e9, 1.0},  {NAN, 1.0},  {INFINITY, 1.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(scale_from_dpi(c.dpi), c.scale) << c.dpi;
}

// Each text goes through two steps: xft_dpi parses the number and x11_scale turns it into a
// factor. The table gives both answers, so a failure shows whether the parsing or the bounds went
// wrong.
TEST(Scale, X11ReadsXftDpiFromTheResourceDatabase) {
    struct Case {
        const char* what;
        std::string resources;
        // No value means that no usable number was found. Zero, -144 and 100000 are still parsed
        // and returned as they stand; it is the scale that refuses them and becomes 1.
        std::optional<double> dpi;  // xft_dpi's answer
        double scale;               // x11_scale's, not under Xwayland
    };
    const Case cases[] = {
        {"unset: no resources", "", std::nullopt, 1.0},
        {"unset among others", "Xcursor.size:\t24\nXft.antialias:\t1\n", std::nullopt, 1.0},
        {"144", "Xft.dpi:\t144\n", 144.0, 1.5},
        {"192 among others, no final newline", "Xcursor.size:\t48\nXft.dpi:\t192\nXft.hinting:\t1", 192.0, 2.0},
        {"120 with spaces", "  Xft.dpi :  120  \n", 120.0, 1.25},
        {"fractional", "Xft.dpi:\t144.5\n", 144.5, 144.5 / 96},
        {"carriage return", "Xft.dpi:\t96\r\n", 96.0, 1.0},
        {"not a number", "Xft.dpi:\tabc\n", std::nullopt, 1.0},
        {"number then junk", "Xft.dpi:\t144abc\n", std::nullopt, 1.0},
        {"empty value", "Xft.dpi:\n", std::nullopt, 1.0},
        {"zero", "Xft.dpi:\t0\n", 0.0, 1.0},
        {"negative", "Xft.dpi:\t-144\n", -144.0, 1.0},
        {"huge", "Xft.dpi:\t100000\n", 100000.0, 1.0},
        {"the last line counts", "Xft.dpi:\t120\nXft.dpi:\t192\n", 192.0, 2.0},
        {"a bad last line unsets it", "Xft.dpi:\t192\nXft.dpi:\tabc\n", std::nullopt, 1.0},
        {"other resources named like it", "XTerm*Xft.dpi:\t144\nXft.dpix:\t144\n*dpi:\t144\n", std::nullopt, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xft_dpi(c.resources), c.dpi) << c.what;
        EXPECT_DOUBLE_EQ(x11_scale(c.resources, false), c.scale) << c.what;
        // Under Xwayland the resources have no say: even the 192 that gives 2.0 above must give
        // 1.0 here.
        EXPECT_DOUBLE_EQ(x11_scale(c.resources, true), 1.0) << c.what << ", under Xwayland";
    }
}

// ---- Windows against fake user32 and shcore -------------------------------------------------

struct FakeDpi {
    // The fakes hand this pointer on and compare it but never dereference it, so any non-null
    // value serves; a test sets nullptr for "no monitor".
    void* primary = reinterpret_cast<void*>(std::uintptr_t{0x10});  // MonitorFromPoint's answer
    std::uint32_t monitor_dpi = 96;
    std::int32_t monitor_result = 0;  // S_OK
    std::uint32_t system_dpi = 96;
    std::uint32_t flags = 0;          // MonitorFromPoint's flags as asked
    // Starts at a kind nobody asks for, like the point at -1, -1, so the checks on them fail if
    // the fakes were not called.
    std::int32_t type = -1;           // GetDpiForMonitor's kind as asked
    win32::POINT point{-1, -1};
};
// The fakes are plain functions with no context argument, so they share this one object: it sets
// their answers and keeps what they were asked. Each test assigns a fresh FakeDpi first, or values
// from an earlier case would leak in.
FakeDpi dpi;

void* HOP_WINAPI fake_monitor_from_point(win32::POINT point, std::uint32_t flags) {
    dpi.point = point;
    dpi.flags = flags;
    return dpi.primary;
}
std::int32_t HOP_WINAPI fake_dpi_for_monitor(void* monitor, std::int32_t type, std::uint32_t* x, std::uint32_t* y) {
    dpi.type = type;
    if (monitor != dpi.primary) return static_cast<std::int32_t>(0x80070057u);  // E_INVALIDARG
    *x = *y = dpi.monitor_dpi;
    // The DPI is written even when the result is a failure, so a caller that ignores the result is
    // caught: with E_FAIL it would read 96 and answer 1.0 where the test wants 1.5.
    return dpi.monitor_result;
}
std::uint32_t HOP_WINAPI fake_dpi_for_system() { return dpi.system_dpi; }
// Zero is SystemParametersInfoW's failure, so the desktop gets no work area from it.
std::int32_t HOP_WINAPI fake_no_work_area(std::uint32_t, std::uint32_t, void*, std::uint32_t) { return 0; }
std::int32_t HOP_WINAPI fake_metrics(std::int32_t) { return 2880; }

TEST(Scale, WindowsTakesThePrimaryMonitorsDpi) {
    Win32Desktop calls;
    calls.MonitorFromPoint = fake_monitor_from_point;
    calls.GetDpiForMonitor = fake_dpi_for_monitor;
    calls.GetDpiForSystem = fake_dpi_for_system;
    // The system's DPI stays at 96 throughout, so an answer such as 120 / 96 = 1.25 can come from
    // the monitor alone.
    for (std::uint32_t d : {96u, 120u, 144u, 192u}) {
        dpi = FakeDpi{};
        dpi.monitor_dpi = d;
        dpi.system_dpi = 96;  // the DPI at log-on; the monitor's own counts
        EXPECT_DOUBLE_EQ(win32_scale(calls), d / 96.0) << d;
        EXPECT_EQ(dpi.flags, win32::MONITOR_DEFAULTTOPRIMARY);
        EXPECT_EQ(dpi.point.x, 0);  // the primary monitor holds the origin
        EXPECT_EQ(dpi.point.y, 0);
        EXPECT_EQ(dpi.type, win32::MDT_EFFECTIVE_DPI);
    }
    dpi = FakeDpi{};
    dpi.monitor_dpi = 0;  // nonsense from the monitor: 1, not the system's DPI
    dpi.system_dpi = 144;
    EXPECT_DOUBLE_EQ(win32_scale(calls), 1.0);

    // The monitor cannot be asked: the system's DPI, else 1.
    dpi = FakeDpi{};
    dpi.system_dpi = 144;
    dpi.monitor_result = static_cast<std::int32_t>(0x80004005u);  // E_FAIL
    EXPECT_DOUBLE_EQ(win32_scale(calls), 1.5);
    dpi.primary = nullptr;
    EXPECT_DOUBLE_EQ(win32_scale(calls), 1.5);
    Win32Desktop old_system;  // before Windows 8.1: neither function
    old_system.GetDpiForSystem = fake_dpi_for_system;
    EXPECT_DOUBLE_EQ(win32_scale(old_system), 1.5);
    // Without GetDpiForSystem too, nothing is left to ask and the scale is 1.
    EXPECT_DOUBLE_EQ(win32_scale(Win32Desktop{}), 1.0);
}

TEST(Scale, WindowsDesktopCarriesTheScale) {
    Win32Desktop calls;
    calls.SystemParametersInfoW = fake_no_work_area;
    calls.GetSystemMetrics = fake_metrics;
    calls.MonitorFromPoint = fake_monitor_from_point;
    calls.GetDpiForMonitor = fake_dpi_for_monitor;
    Platform p;
    add_win32_desktop(p, calls);
    // Set after add_win32_desktop, so the 2.0 below has to come from asking at each read, not from
    // a value kept at registration.
    dpi = FakeDpi{};
    dpi.monitor_dpi = 192;
    EXPECT_DOUBLE_EQ(p.desktop.read().scale, 2.0);
    dpi.monitor_dpi = 120;  // the user changed it while the program runs: the next look follows
    EXPECT_DOUBLE_EQ(p.desktop.read().scale, 1.25);
}

}  // namespace
