#pragma once
// An aliased rasteriser for the plain shapes of a display list, straight into 32-bit pixels: a
// pixel takes the colour when its centre lies inside the shape, a centre on a left or top edge
// counting as inside and one on a right or bottom edge as outside, as in aliased fills of cairo
// and the X server. Coordinates are image px with (0, 0) at the top-left corner of the top-left
// pixel, so the centre of pixel (x, y) is (x + 0.5, y + 0.5). Nothing is drawn outside `clip`.
//
// A line of width w is the union of a rectangle w px wide along each segment (butt ends) and, at
// each inner vertex, a disc of diameter w (round joins) or the triangle that bevels the corner.
// An oval's outline is the ring between the ellipses w / 2 px outside and inside its path.

#include <cstdint>
#include <span>
#include <vector>

#include "render/box_list.h"

struct Raster {
    std::uint32_t* pixels = nullptr;  // row by row
    int stride = 0;                   // pixels from one row to the next
    PixelBox clip;                    // image px; inside the image
    std::uint32_t colour = 0;

    struct Point {
        double x = 0, y = 0;
    };

    // The box x1 <= x < x2, y1 <= y < y2 (whole pixels).
    void fill_box(int x1, int y1, int x2, int y2);
    // A convex polygon of `n` points (in either turn).
    void fill_convex(const Point* p, int n);
    // The ellipse centred on (cx, cy) with radii rx and ry.
    void fill_ellipse(double cx, double cy, double rx, double ry);
    // The ring between the ellipses of radii (rx, ry) grown and shrunk by `half` px.
    void stroke_ellipse(double cx, double cy, double rx, double ry, double half);
    // A line through `points` of `width` px, with round joins or bevelled ones.
    void stroke_polyline(std::span<const Point> points, double width, bool round_joins);
    // The same line drawn `on` px, left out `off` px, and so on from its first point; a dash
    // that runs round a corner is joined there.
    void dash_polyline(std::span<const Point> points, double width, bool round_joins, double on, double off);

private:
    std::vector<Point> dash_;  // the dash being laid out
    void _span(int y, double xl, double xr);
    int _first_row(double top) const;
    int _end_row(double bottom) const;
};
