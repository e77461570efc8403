#pragma once
// Test support: reads an X screen the way a user sees it (windows, geometry, pixels) and drives
// it with real XTEST input through xdotool.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace testsupport {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb rgb(const char* hex);  // "#rrggbb"
std::string to_string(const Rgb& c);

struct WindowInfo {
    unsigned long id = 0;
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    bool override_redirect = false;
    bool mapped = false;
};

// A rectangle of the screen's pixels.
struct Shot {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<Rgb> px;
    Rgb at(int x, int y) const { return px[static_cast<size_t>((y - y0) * width + (x - x0))]; }
    int count(const Rgb& c) const;
    int count_in(const Rgb& c, int x1, int y1, int x2, int y2) const;
};

// Pixels as 0xAARRGGBB (alpha 0 where the source has none), row by row; (0, 0) is the corner read.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;
    std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y * width + x)]; }
};

// The `width` x `height` px at (x, y) of a drawable; empty when the server refuses.
Pixels read_drawable(_XDisplay* display, unsigned long drawable, int x, int y, int width, int height);

// `height` rows from `y` of the screen an Xvfb keeps in `path` (Xvfb::screen_file()): the screen
// as a compositor shows it, where GetImage on the root answers the raw pixels of a 32-bit window.
// Empty when unreadable.
Pixels read_screen_file(const std::string& path, int y, int height);
// The rectangle at (x, y) of that screen; black when unreadable.
Shot grab_screen_file(const std::string& path, int x, int y, int width, int height);

// Whether a compositing manager runs on `display` (owns the selection _NET_WM_CM_S0). Opens a
// connection of its own for the question.
bool compositing(const std::string& display);

class XScreen {
public:
    explicit XScreen(const std::string& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool ok() const { return dpy_ != nullptr; }
    // The top-level windows (children of the root), bottom to top.
    std::vector<WindowInfo> top_levels();
    std::optional<WindowInfo> find(const std::string& name);
    std::optional<WindowInfo> find_sized(int width, int height);
    Rgb pixel(int x, int y);
    Shot grab(int x, int y, int width, int height);

    // Runs xdotool with the given arguments against this screen; answers its exit status.
    int xdotool(const std::vector<std::string>& args);
    // Presses the left button at (x, y) and releases it after `hold` (80 ms: across a 33 ms poll).
    void click(int x, int y, std::chrono::milliseconds hold = std::chrono::milliseconds(80));
    // Holds the keys ("ctrl+q") down for `hold`.
    void hold_keys(const std::string& keys, std::chrono::milliseconds hold = std::chrono::milliseconds(80));

private:
    _XDisplay* dpy_ = nullptr;
    std::string display_;
};

}  // namespace testsupport
