/*
 * Turns the items of a display list into whole-pixel points and says how those points are painted.
 * item_points() rejects what paints nothing, rounds the coordinates with to_pixel() and hands a
 * smooth line to spline_points(). item_paint() takes the resulting points and reads from their
 * number whether a polygon is a dot, a bare line or has an inside, so it relies on item_points()
 * having answered true. No state is kept between calls.
 */
#include "render/item_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// One side of a rectangle's or oval's box after rounding: Tk widens a box that rounds to no
// width by one pixel, on the side the unrounded box leans to.
void widen(double lo, double hi, short& a, short& b) {
    // Only a side that rounded to nothing is touched: 4.6 to 5.2 gives 5 and 5, and since 5.2 lies
    // 0.2 above 5 but 4.6 lies 0.4 below, the low side drops to 4. With 4.9 to 5.4 the high side
    // grows to 6 instead.
    if (a != b) return;
    const auto i1 = static_cast<short>(lo), i2 = static_cast<short>(hi);
    bool grow_high = false;
    // Both ends truncate to the same integer, so the sign decides: a box at 5 becomes 5 to 6, one
    // at 0 becomes -1 to 0.
    if (i1 == i2)
        grow_high = i1 > 0;
    else if (i1 > 0)
        grow_high = (hi - i2) > (i2 - lo);
    else
        grow_high = (hi - i1) > (i1 - lo);
    if (grow_high)
        ++b;
    else
        --a;
}

}  // namespace

short to_pixel(double v) {
    // The cast truncates towards zero, so half is added away from zero first: 2.5 gives 3 and -2.5
    // gives -3.
    double t = v > 0 ? v + 0.5 : v - 0.5;
    // Clamped before the cast, as converting a double outside short's range is undefined. A NaN
    // passes through the clamp, which is why item_points() tests all_finite() first.
    t = std::clamp(t, -32768.0, 32767.0);
    return static_cast<short>(t);
}

// A width of 0 also gives 1, so code that must tell "no outline" from a thin one tests the style's
// width itself. 1.4 gives 1, 2.5 gives 3.
int line_width(double width) { return static_cast<int>(std::max(width, 1.0) + 0.5); }

bool all_finite(std::span<const double> pts) {
    for (double v : pts)
        if (!std::isfinite(v)) return false;
    return true;
}

void spline_points(const double* p, int n, std::vector<PixelPoint>& out) {
    auto put = [&](double x, double y) { out.push_back(PixelPoint{to_pixel(x), to_pixel(y)}); };
    auto bezier = [&](const double c[8]) {
        // Starts at step 1 because the span's first point is already in `out`, as the end of the
        // span before or the point put ahead of the loop.
        for (int i = 1; i <= SPLINE_STEPS; ++i) {
            const double t = static_cast<double>(i) / SPLINE_STEPS, t2 = t * t, t3 = t2 * t;
            const double u = 1.0 - t, u2 = u * u, u3 = u2 * u;
            put(c[0] * u3 + 3.0 * (c[2] * t * u2 + c[4] * t2 * u) + c[6] * t3,
                c[1] * u3 + 3.0 * (c[3] * t * u2 + c[5] * t2 * u) + c[7] * t3);
        }
    };
    const int m = n * 2;
    double c[8];
    // First and last control points that coincide exactly make a closed curve. It starts halfway
    // along the last leg and rounds the seam with an extra span; the loop's last span ends at that
    // same halfway point, so the curve meets itself.
    const bool closed = p[0] == p[m - 2] && p[1] == p[m - 1];
    if (closed) {
        c[0] = 0.5 * p[m - 4] + 0.5 * p[0];
        c[1] = 0.5 * p[m - 3] + 0.5 * p[1];
        c[2] = 0.167 * p[m - 4] + 0.833 * p[0];
        c[3] = 0.167 * p[m - 3] + 0.833 * p[1];
        c[4] = 0.833 * p[0] + 0.167 * p[2];
        c[5] = 0.833 * p[1] + 0.167 * p[3];
        c[6] = 0.5 * p[0] + 0.5 * p[2];
        c[7] = 0.5 * p[1] + 0.5 * p[3];
        put(c[0], c[1]);
        bezier(c);
    } else {
        put(p[0], p[1]);
    }
    // Each turn bends round the middle one of three neighbouring points, p[0], p[2] and p[4] being
    // their x. `p` itself moves on, so `closed` has to be worked out before the loop.
    for (int i = 2; i < n; ++i, p += 2) {
        // An open curve starts on its first point and ends on its last, while inner spans run from
        // midpoint to midpoint. With three points both special cases apply to one span: (0,0),
        // (10,0), (10,10) gives the controls (0,0), (6.67,0), (10,3.33), (10,10).
        if (i == 2 && !closed) {
            c[0] = p[0];
            c[1] = p[1];
            c[2] = 0.333 * p[0] + 0.667 * p[2];
            c[3] = 0.333 * p[1] + 0.667 * p[3];
        } else {
            c[0] = 0.5 * p[0] + 0.5 * p[2];
            c[1] = 0.5 * p[1] + 0.5 * p[3];
            c[2] = 0.167 * p[0] + 0.833 * p[2];
            c[3] = 0.167 * p[1] + 0.833 * p[3];
        }
        if (i == n - 1 && !closed) {
            c[4] = .667 * p[2] + .333 * p[4];
            c[5] = .667 * p[3] + .333 * p[5];
            c[6] = p[4];
            c[7] = p[5];
        } else {
            c[4] = .833 * p[2] + .167 * p[4];
            c[5] = .833 * p[3] + .167 * p[5];
            c[6] = 0.5 * p[2] + 0.5 * p[4];
            c[7] = 0.5 * p[3] + 0.5 * p[5];
        }
        // Two coinciding points make a straight segment to the span's end.
        if ((p[0] == p[2] && p[1] == p[3]) || (p[2] == p[4] && p[3] == p[5])) {
            put(c[6], c[7]);
            continue;
        }
        bezier(c);
    }
}

bool item_points(const Canvas& cv, const Item& item, std::vector<PixelPoint>& p) {
    const auto pts = cv.coords_of(item);
    // An odd coordinate left over at the end is dropped.
    const int n = static_cast<int>(pts.size() / 2);
    p.clear();
    if (n < 1 || !all_finite(pts)) return false;
    switch (item.kind) {
        case ItemKind::line:
            if (n < 2 || item.fill().empty()) return false;
            if (item.style.smooth && n > 2) {
                spline_points(pts.data(), n, p);
            } else {
                for (int i = 0; i < n; ++i) p.push_back(PixelPoint{to_pixel(pts[2 * i]), to_pixel(pts[2 * i + 1])});
            }
            return true;
        case ItemKind::oval:
        case ItemKind::rectangle: {
            if (n < 2) return false;
            // An outline of width 0 counts as none here, and has to be tested because line_width()
            // would make it 1.
            if (item.fill().empty() && (item.outline().empty() || item.style.width == 0)) return false;
            // The corners may come in any order; widen() needs the lower one first.
            const double bx1 = std::min(pts[0], pts[2]), bx2 = std::max(pts[0], pts[2]);
            const double by1 = std::min(pts[1], pts[3]), by2 = std::max(pts[1], pts[3]);
            PixelPoint a{to_pixel(bx1), to_pixel(by1)}, b{to_pixel(bx2), to_pixel(by2)};
            widen(bx1, bx2, a.x, b.x);
            widen(by1, by2, a.y, b.y);
            p.push_back(a);
            p.push_back(b);
            return true;
        }
        case ItemKind::polygon: {
            const bool outline = !item.outline().empty();
            if (item.fill().empty() && !outline) return false;
            for (int i = 0; i < n; ++i) p.push_back(PixelPoint{to_pixel(pts[2 * i]), to_pixel(pts[2 * i + 1])});
            // Compared before rounding, so points that differ by less than a pixel still count as
            // apart. A single point, or two at one place, is not closed and stays below three
            // points, which item_paint() takes as a dot.
            const bool open = n > 1 && (pts[0] != pts[2 * n - 2] || pts[1] != pts[2 * n - 1]);
            if (open) p.push_back(p[0]);  // Tk closes the outline through the first point again
            // Without an outline only an inside can show, and that takes four points: a triangle
            // and its first point again. Two distinct points close to three and have none.
            return outline || p.size() > 3;
        }
        case ItemKind::text:
            if (cv.text_of(item).empty() || item.fill().empty()) return false;
            p.push_back(PixelPoint{to_pixel(pts[0]), to_pixel(pts[1])});
            return true;
    }
    return false;
}

PixelBox stroke_box(std::span<const PixelPoint> points, int lw) {
    if (points.empty()) return {};
    short x1 = points[0].x, x2 = x1, y1 = points[0].y, y2 = y1;
    for (const PixelPoint& q : points) {
        x1 = std::min(x1, q.x);
        x2 = std::max(x2, q.x);
        y1 = std::min(y1, q.y);
        y2 = std::max(y2, q.y);
    }
    const int pad = lw + 2;  // half a stroke, miter corners, a dash's end
    // The right and bottom edges are exclusive, hence the extra 1: one point at x = 10 with `lw` 1
    // has a pad of 3 and covers 7 up to but not including 14.
    return {x1 - pad, y1 - pad, x2 + pad + 1, y2 + pad + 1};
}

PixelPoint text_corner(double x, double y, Anchor anchor, int width, int height) {
    // The halves are whole pixels rounded down and are taken off before the point is rounded: a 7
    // x 15 box centred on (100.5, 50) gets its corner from (97.5, 43), which is (98, 43).
    const int dx = anchor == Anchor::e ? -width : -(width / 2);
    return PixelPoint{to_pixel(x + dx), to_pixel(y - height / 2)};
}

ItemPaint item_paint(const Item& item, std::span<const PixelPoint> points) {
    ItemPaint out;
    out.width = line_width(item.style.width);
    switch (item.kind) {
        case ItemKind::line:
            out.stroke = true;
            out.stroke_colour = item.fill();
            out.dash = item.style.dash;
            break;
        case ItemKind::oval:
        case ItemKind::rectangle:
            out.fill = !item.fill().empty();
            out.stroke = !item.outline().empty() && item.style.width != 0;
            out.stroke_colour = item.outline();
            out.cap = Cap::projecting;
            out.join = Join::miter;
            break;
        case ItemKind::polygon:
            out.stroke_colour = item.outline();
            out.cap = Cap::round;
            // The dot takes the outline colour without testing it: item_points() has already
            // turned away a polygon of so few points that has no outline.
            out.dot = points.size() < 3;
            out.fill = !out.dot && !item.fill().empty() && points.size() > 3;
            out.stroke = !out.dot && !item.outline().empty();
            break;
        case ItemKind::text:
            break;
    }
    return out;
}

PixelBox dot_box(PixelPoint at, int width) {
    const int x = at.x - width / 2, y = at.y - width / 2;
    return {x, y, x + width + 1, y + width + 1};
}
