#pragma once
// What the desktop around the stage looks like (the monitor it belongs on and the part of that
// monitor that panels and docks leave free; screen pixels, y downward, as the windows use), and
// the operations that read it for the policy.

#include <algorithm>
#include <functional>

// A rectangle of the screen. Empty (no width or no height) stands for "not known".
struct ScreenRect {
    int x = 0;       // px, left edge
    int y = 0;       // px, top edge
    int width = 0;   // px
    int height = 0;  // px

    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }    // px, first column past the rectangle
    int bottom() const { return y + height; }  // px, first row below the rectangle
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The part both rectangles share; empty when they do not overlap.
inline ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.right(), b.right()), bottom = std::min(a.bottom(), b.bottom());
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// Whether `r` holds the pixel at (x, y).
inline bool contains(const ScreenRect& r, int x, int y) {
    return x >= r.x && x < r.right() && y >= r.y && y < r.bottom();
}

struct Desktop {
    ScreenRect monitor;    // the primary monitor; empty when the system does not say
    ScreenRect work_area;  // the desktop less panels and docks; empty when no window manager says
    double scale = 1.0;    // device px per logical px on the monitor (platform/scale.h)
    friend bool operator==(const Desktop&, const Desktop&) = default;
};

// The desktop operations the policy uses: where the stage goes, when it steps aside or rests, one
// look at a time. Left as they are: nothing is known and nothing changes.
struct DesktopServices {
    // The primary monitor and its work area, read afresh.
    std::function<Desktop()> read = [] { return Desktop{}; };
    // Whether read() or full_screen() may answer otherwise than at the previous call (a panel, a
    // monitor or the active window changed). Never waits; answers true when unsure.
    std::function<bool()> changed = [] { return false; };
    // Whether the active window is full screen on `monitor` (on any monitor when it is empty).
    std::function<bool(const ScreenRect& monitor)> full_screen = [](const ScreenRect&) { return false; };
    // Whether nobody can see the screen now: the screen saver runs, the display is blanked or off,
    // or the session is locked. Answers as of the last changed(), or afresh where the system tells
    // of no change.
    std::function<bool()> unseen = [] { return false; };
};
