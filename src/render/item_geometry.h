#pragma once
// Tk's pixel rules for a display list: what its canvas hands to the X server for each item, and
// how the server strokes it. Shared by everything that draws a display list as Tk's canvas would
// without Tk doing it: the X11 shape mask and the cairo presenter of the Wayland stage.
//
// Geometry: coordinates rounded half away from zero into shorts, line widths rounded to whole
// pixels (at least 1), Tk's parabolic spline for smooth lines (SPLINE_STEPS segments a span), a
// polygon closed through its first point again, a rectangle's or oval's box widened by a pixel
// on the side it leans to when it rounds to no width, a text's layout box placed at its anchor.
//
// Strokes: a line has butt ends and round joins (dashes of DASH_ON px on and DASH_OFF off), an
// oval's or rectangle's outline projecting ends and mitred joins, a polygon's outline round ends
// and joins. A polygon given one point (or two at one place) is a dot; one of two distinct points
// has no inside.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/box_list.h"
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

// Appends the points of Tk's smooth curve through the control points `p` (n points, n > 2).
void spline_points(const double* p, int n, std::vector<PixelPoint>& out);

// The points Tk sends for an item other than text, into `out` (emptied first): a line's vertices
// (a smooth line's curve), a polygon's vertices closed through the first again, a rectangle's or
// oval's top-left and bottom-right corners after rounding and widening. False when the item
// paints nothing. For text, `out` gets the anchor point rounded, and the answer is whether it
// paints (a string and a fill).
bool item_points(const Canvas& cv, const Item& item, std::vector<PixelPoint>& out);

// The box around `points` widened by what a stroke of Tk's width `lw` can reach beyond them.
PixelBox stroke_box(std::span<const PixelPoint> points, int lw);

// The top-left corner of a text's layout box, `width` x `height` px, that Tk places at the
// item's point (x, y): centred on it, or with its right edge's middle on it for Anchor::e.
PixelPoint text_corner(double x, double y, Anchor anchor, int width, int height);

enum class Cap : std::uint8_t { butt, projecting, round };
enum class Join : std::uint8_t { round, miter };

// What of an item Tk paints, given its points from item_points() (not for text).
struct ItemPaint {
    bool fill = false;     // the inside, in the item's fill
    bool stroke = false;   // a line in its fill, an outline in its outline colour
    bool dot = false;      // a polygon of one point: a disc dot_box() wide, in its outline colour
    Colour stroke_colour;  // of the stroke or the dot
    int width = 1;         // of the stroke, whole px (line_width)
    Cap cap = Cap::butt;
    Join join = Join::round;
    bool dash = false;     // DASH_ON px on, DASH_OFF off (lines only)
};
ItemPaint item_paint(const Item& item, std::span<const PixelPoint> points);

// The box (x, y, x + w, y + h) of the disc Tk draws for a polygon of one point `at`, stroked
// `width` px wide.
PixelBox dot_box(PixelPoint at, int width);
