/*
 * Paints shapes row by row: every shape is cut into horizontal runs, and _span() writes each run
 * after clipping its columns. The rows are clipped by the callers, through _first_row() and
 * _end_row() or in fill_box(), so _span() must not be given a row outside `clip`. Lines are built
 * from fill_convex() and fill_ellipse(), and dashes from short polylines. Parts may overlap
 * freely, since painting a pixel twice leaves the same colour.
 */
#include "render/raster.h"

#include <algorithm>
#include <cmath>

// The pixels of row y whose centres lie in [xl, xr).
void Raster::_span(int y, double xl, double xr) {
    // Taking off 0.5 turns edges into pixel centres: a run from 2.5 to 5.5 covers pixels 2, 3 and
    // 4, as the centre 2.5 is inside and 5.5 is not.
    const int x1 = std::max(static_cast<int>(std::ceil(xl - 0.5)), clip.x1);
    const int x2 = std::min(static_cast<int>(std::ceil(xr - 0.5)), clip.x2);
    if (x1 >= x2) return;
    std::fill(pixels + static_cast<std::ptrdiff_t>(y) * stride + x1, pixels + static_cast<std::ptrdiff_t>(y) * stride + x2,
              colour);
}

// The first row whose centre is at or below `top`, and the row after the last one above `bottom`,
// within the clip.
int Raster::_first_row(double top) const { return std::max(static_cast<int>(std::ceil(top - 0.5)), clip.y1); }
int Raster::_end_row(double bottom) const { return std::min(static_cast<int>(std::ceil(bottom - 0.5)), clip.y2); }

void Raster::fill_box(int x1, int y1, int x2, int y2) {
    // The added 0.5 cancels the one _span() takes off, so the columns are exactly x1 to x2 - 1.
    for (int y = std::max(y1, clip.y1), end = std::min(y2, clip.y2); y < end; ++y) _span(y, x1 + 0.5, x2 + 0.5);
}

// For each row, finds where the row's centre line crosses the edges and fills between the
// outermost crossings. This is right only for a convex shape, and `n` must be at least 1.
void Raster::fill_convex(const Point* p, int n) {
    double top = p[0].y, bottom = p[0].y;
    for (int i = 1; i < n; ++i) {
        top = std::min(top, p[i].y);
        bottom = std::max(bottom, p[i].y);
    }
    for (int y = _first_row(top), end = _end_row(bottom); y < end; ++y) {
        const double yc = y + 0.5;
        double xl = INFINITY, xr = -INFINITY;
        for (int i = 0; i < n; ++i) {
            const Point& a = p[i];
            const Point& b = p[(i + 1) % n];
            // An edge owns its upper end but not its lower one, so a corner lying on a centre line
            // is not missed or taken past the shape's bottom. Level edges are skipped, which also
            // keeps the division below from dividing by zero.
            if (a.y == b.y || yc < std::min(a.y, b.y) || yc >= std::max(a.y, b.y)) continue;
            const double x = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
            xl = std::min(xl, x);
            xr = std::max(xr, x);
        }
        // A row without a crossing still has the infinities here, and they must not reach the
        // integer casts in _span().
        if (xl < xr) _span(y, xl, xr);
    }
}

void Raster::fill_ellipse(double cx, double cy, double rx, double ry) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = _first_row(cy - ry), end = _end_row(cy + ry); y < end; ++y) {
        // The max() keeps a rounding error at the very top or bottom from giving the root a
        // negative number.
        const double t = (y + 0.5 - cy) / ry, dx = rx * std::sqrt(std::max(0.0, 1.0 - t * t));
        _span(y, cx - dx, cx + dx);
    }
}

void Raster::stroke_ellipse(double cx, double cy, double rx, double ry, double half) {
    const double ox = rx + half, oy = ry + half, ix = rx - half, iy = ry - half;
    if (ox <= 0 || oy <= 0) return;
    for (int y = _first_row(cy - oy), end = _end_row(cy + oy); y < end; ++y) {
        const double yc = y + 0.5 - cy;
        const double to = yc / oy, outer = ox * std::sqrt(std::max(0.0, 1.0 - to * to));
        const double ti = iy > 0 ? yc / iy : 1.0;
        // Above and below the hole, or when the stroke is so thick that there is none, the row is
        // one run. With radii 10 and `half` 1 the hole has radius 9: a row 9.5 px from the centre
        // is solid, one 0.5 px away is split in two.
        if (ix <= 0 || iy <= 0 || ti * ti >= 1.0) {
            _span(y, cx - outer, cx + outer);
            continue;
        }
        const double inner = ix * std::sqrt(1.0 - ti * ti);
        _span(y, cx - outer, cx - inner);
        _span(y, cx + inner, cx + outer);
    }
}

void Raster::stroke_polyline(std::span<const Point> p, double width, bool round_joins) {
    const double half = width / 2;
    Point normal_before{};
    bool have_before = false;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const Point a = p[i], b = p[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // A segment without length has no direction. Skipping it leaves `normal_before` from the
        // last real one, so the corner is still joined.
        if (len == 0) continue;
        // Perpendicular to the segment and half a width long: for a segment along x and width 4 it
        // is (0, 2), and the quad reaches 2 px to either side.
        const Point normal{-dy / len * half, dx / len * half};
        const Point quad[4] = {{a.x + normal.x, a.y + normal.y},
                               {b.x + normal.x, b.y + normal.y},
                               {b.x - normal.x, b.y - normal.y},
                               {a.x - normal.x, a.y - normal.y}};
        fill_convex(quad, 4);
        // Only a vertex with a drawn segment before it is joined, so the line's first and last
        // points keep butt ends.
        if (have_before) {
            if (round_joins) {
                fill_ellipse(a.x, a.y, half, half);
            } else {
                // The triangle on the outer side of the turn closes the notch between the quads.
                // Filling both sides means the direction of the turn need not be known.
                for (double side : {1.0, -1.0}) {
                    const Point wedge[3] = {a,
                                            {a.x + side * normal_before.x, a.y + side * normal_before.y},
                                            {a.x + side * normal.x, a.y + side * normal.y}};
                    fill_convex(wedge, 3);
                }
            }
        }
        normal_before = normal;
        have_before = true;
    }
}

// Walks the path with the pattern's state carried across vertices. With 4 on and 3 off, a 10 px
// segment gets 0 to 4 and 7 to 10, and the next begins with the dash's last 1 px. `on` and `off`
// must not both be 0, or the walk would never advance.
void Raster::dash_polyline(std::span<const Point> p, double width, bool round_joins, double on, double off) {
    dash_.clear();
    bool drawing = true;
    double left = on;  // px until the dash or gap ends
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const Point a = p[i], b = p[i + 1];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        auto at = [&](double t) { return Point{a.x + (b.x - a.x) * t / len, a.y + (b.y - a.y) * t / len}; };
        // A segment without length never enters this loop, so at() does not divide by zero.
        for (double t = 0; t < len;) {
            const double step = std::min(left, len - t);
            if (drawing) {
                // Only a new dash adds its start; one that comes round a corner already holds the
                // vertex as its last point.
                if (dash_.empty()) dash_.push_back(at(t));
                dash_.push_back(at(t + step));
            }
            t += step;
            left -= step;
            if (left > 0) continue;
            if (drawing) {
                stroke_polyline(dash_, width, round_joins);
                dash_.clear();
            }
            drawing = !drawing;
            left = drawing ? on : off;
        }
    }
    // The path ended inside a dash, which is drawn as far as it got.
    if (dash_.size() > 1) stroke_polyline(dash_, width, round_joins);
    dash_.clear();
}
