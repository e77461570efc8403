#pragma once
// Test support: reads an X screen the way a user sees it (windows, geometry, pixels) and drives
// it with real XTEST input through xdotool.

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

private:
    _XDisplay* dpy_ = nullptr;
    std::string display_;
};

}  // namespace testsupport
