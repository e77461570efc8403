#pragma once
// The pixel geometry that Tk's canvas hands to the X server for an item, and the boxes where two
// frames of items differ. Shared by everything that draws a display list as Tk's canvas would
// without Tk doing it: the X11 shape mask and the cairo presenter of the Wayland stage.
//
// Geometry: coordinates rounded half away from zero into shorts, line widths rounded to whole
// pixels (at least 1), Tk's parabolic spline for smooth lines (SPLINE_STEPS segments a span), a
// polygon closed through its first point again, a rectangle's or oval's box widened by a pixel
// on the side it leans to when it rounds to no width.
//
// FrameDiff compares the items of a frame with the last frame's by two hashes each (`hash` of what
// decides the pixels' shape, `look` with the colours too), as multisets: items that only changed
// places in the list, or moved by less than rounds to a pixel, change nothing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stage/box_list.h"
#include "stage/canvas.h"

inline constexpr int SPLINE_STEPS = 12;   // segments per span of a smooth line, as Tk draws them
inline constexpr int DASH_ON = 4;         // px drawn of a dashed line
inline constexpr int DASH_OFF = 3;        // px left out

// A point as the X server receives it (the layout of Xlib's XPoint).
struct PixelPoint {
    short x = 0;
    short y = 0;
};

// A canvas coordinate as Tk hands it to the X server: rounded half away from zero, kept in a short.
short to_pixel(double v);

// Tk's width of an outline or line in whole pixels: at least 1, rounded.
int line_width(double width);

bool all_finite(std::span<const double> pts);

// FNV-1a over raw bytes, into `h` (start from HASH_START).
inline constexpr std::uint64_t HASH_START = 1469598103934665603ull;
void mix(std::uint64_t& h, const void* data, std::size_t n);

// Appends the points of Tk's smooth curve through the control points `p` (n points, n > 2).
void spline_points(const double* p, int n, std::vector<PixelPoint>& out);

// The points Tk sends for an item other than text, into `out` (emptied first): a line's vertices
// (a smooth line's curve), a polygon's vertices closed through the first again, a rectangle's or
// oval's top-left and bottom-right corners after rounding and widening. False when the item
// paints nothing. For text, `out` gets the anchor point rounded, and the answer is whether it
// paints (a string and a fill).
bool item_points(const Canvas& cv, const Item& item, std::vector<PixelPoint>& out);

// Hashes of an item whose geometry is `points`: `hash` of its kind, width, dash, which of fill and
// outline it paints, its points and (text) its string and size; `look` adds both colours.
void item_hashes(const Canvas& cv, const Item& item, std::span<const PixelPoint> points, std::uint64_t& hash,
                 std::uint64_t& look);

// The box around `points` widened by what a stroke of Tk's width `lw` can reach beyond them.
PixelBox stroke_box(std::span<const PixelPoint> points, int lw);

class FrameDiff {
public:
    // Starts a frame: its items follow with add(), in list order.
    void begin();
    void add(PixelBox box, std::uint64_t hash, std::uint64_t look);
    // Ends the frame: `shape` gets the boxes of the items whose hash one frame has and the other
    // has not, `looks` those whose look differs (so `looks` covers `shape`). Both are cleared
    // first and are not clipped.
    void finish(BoxList& shape, BoxList& looks);
    // One whole frame: `measure(item, hash, look)` answers each item's box and sets its hashes.
    template <class Measure>
    void compare(const Canvas& cv, Measure&& measure, BoxList& shape, BoxList& looks) {
        begin();
        for (const Item& item : cv.items) {
            std::uint64_t hash = 0, look = 0;
            const PixelBox box = measure(item, hash, look);
            add(box, hash, look);
        }
        finish(shape, looks);
    }
    // The boxes of the frame last finished, by index in its list (empty for items that paint
    // nothing).
    const std::vector<PixelBox>& boxes() const { return last_boxes_; }

private:
    struct Key {
        std::uint64_t hash = 0;
        std::uint64_t look = 0;
        std::uint32_t index = 0;
    };
    void _difference(std::uint64_t Key::*by, BoxList& out);

    std::vector<Key> keys_, last_keys_;        // painting items of this frame and the last, in list order
    std::vector<Key> now_rest_, before_rest_;  // those not matched at their place
    std::vector<PixelBox> boxes_, last_boxes_;
};
