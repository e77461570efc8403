#include "wayland/cairo_presenter.h"

#ifdef HOP_HAVE_WAYLAND

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/font_face.h"

namespace {

constexpr std::size_t MAX_WIDTHS = 512;  // text widths kept; all are dropped beyond this
constexpr double CURVE_TOLERANCE = 0.3;  // px a flattened arc may stray: aliased pixels barely move
constexpr int CLIP_MARGIN = 3;  // px around a redrawn box where the clip may move edge pixels

// The colour as an opaque 32-bit pixel.
std::uint32_t pixel(const Colour& c) { return 0xFF000000u | c.rgb(); }

// The colour as cairo's source colour.
void set_colour(cairo_t* cr, const Colour& c) {
    const std::uint32_t p = pixel(c);
    cairo_set_source_rgb(cr, (p >> 16 & 0xFF) / 255.0, (p >> 8 & 0xFF) / 255.0, (p & 0xFF) / 255.0);
}

// A path through the points as the X server strokes them: its coordinates name pixel centres.
void path(cairo_t* cr, const std::vector<PixelPoint>& p) {
    cairo_new_path(cr);
    cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
    for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x + 0.5, p[i].y + 0.5);
}

// The ellipse in the box (x, y, w, h): four cubic arcs.
void ellipse(cairo_t* cr, double x, double y, double w, double h) {
    cairo_new_path(cr);
    if (w <= 0 || h <= 0) return;
    constexpr double K = 0.5522847498;  // control point distance of a quarter circle, per radius
    const double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry, kx = K * rx, ky = K * ry;
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cairo_close_path(cr);
}

// Strokes the path as `paint` says (no dashes: dashed lines go to the raster).
void stroke(cairo_t* cr, const ItemPaint& paint) {
    const cairo_line_cap_t cap = paint.cap == Cap::butt         ? CAIRO_LINE_CAP_BUTT
                                 : paint.cap == Cap::projecting ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_ROUND;
    cairo_line_join_t join = paint.join == Join::miter ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND;
    // A 1 px stroke covers the same pixel centres with any join; a round one costs arcs.
    if (paint.width <= 1 && join == CAIRO_LINE_JOIN_ROUND) join = CAIRO_LINE_JOIN_BEVEL;
    cairo_set_line_width(cr, paint.width);
    cairo_set_line_cap(cr, cap);
    cairo_set_line_join(cr, join);
    cairo_stroke(cr);
}

}  // namespace

CairoPresenter::CairoPresenter(int w, int h)
    : width_(std::max(w, 1)), height_(std::max(h, 1)), damage_(width_, height_) {}

CairoPresenter::~CairoPresenter() {
    drop_fonts();
    if (scratch_) cairo_surface_destroy(scratch_);
}

void CairoPresenter::drop_fonts() {
    for (auto& [key, face] : faces_)
        if (face.font) cairo_scaled_font_destroy(face.font);
    faces_.clear();
    widths_.clear();
}

void CairoPresenter::resize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    damage_.resize(width_, height_);
    invalidate();
}

void CairoPresenter::set_scale(double px_per_point, DashPattern dash) {
    if (px_per_point != px_per_point_) drop_fonts();
    px_per_point_ = px_per_point;
    dash_ = dash;
    invalidate();
}

// The bold face of `points`: fontconfig's match for the family Tk asks for, the pattern
// completed as Xft completes it (the configuration's hinting and anti-aliasing).
CairoPresenter::Face& CairoPresenter::_face(int points) {
    if (auto it = faces_.find(points); it != faces_.end()) return it->second;
    Face& out = faces_[points];
    const double px = font_pixels(points, px_per_point_);
    FcPattern* pattern = FcPatternCreate();
    const std::string family(FONT_FAMILY);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, px);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return out;
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        font_family_ = reinterpret_cast<const char*>(name);
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, px, px);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    out.font = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    if (cairo_scaled_font_status(out.font) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(out.font);
        out.font = nullptr;
        return out;
    }
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(out.font, &extents);
    out.ascent = static_cast<int>(std::lround(extents.ascent));
    out.descent = static_cast<int>(std::lround(extents.descent));
    return out;
}

// Tk's layout width of `text`: the sum of the glyphs' whole-pixel advances.
int CairoPresenter::_text_width(Face& face, std::string_view text) {
    width_key_.assign(reinterpret_cast<const char*>(&face.font), sizeof face.font);
    width_key_.append(text);
    if (auto it = widths_.find(width_key_); it != widths_.end()) return it->second;
    if (widths_.size() >= MAX_WIDTHS) widths_.clear();
    text_.assign(text);
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(face.font, text_.c_str(), &extents);
    const int w = static_cast<int>(std::lround(extents.x_advance));
    widths_.emplace(width_key_, w);
    return w;
}

// The item's geometry into points_ (see item_points); for text the top-left corner of Tk's
// layout box.
bool CairoPresenter::_geometry(const Canvas& cv, const Item& item) {
    if (!item_points(cv, item, points_)) return false;
    if (item.kind != ItemKind::text) return true;
    Face& face = _face(item.style.font_size);
    if (!face.font) return false;
    const auto pts = cv.coords_of(item);
    const int w = _text_width(face, cv.text_of(item)), h = face.ascent + face.descent;
    points_[0] = text_corner(pts[0], pts[1], item.style.anchor, w, h);
    return true;
}

PixelBox CairoPresenter::_measure(const Canvas& cv, const Item& item, std::uint64_t& hash, std::uint64_t& look) {
    if (!_geometry(cv, item)) return {};
    item_hashes(cv, item, points_, hash, look);
    if (item.kind == ItemKind::text) {
        Face& face = _face(item.style.font_size);
        const int w = _text_width(face, cv.text_of(item)), h = face.ascent + face.descent;
        const int pad = h / 3 + 2;  // bold glyphs reach out of their advance
        const PixelPoint at = points_[0];
        return {at.x - pad, at.y - pad, at.x + w + pad, at.y + h + pad};
    }
    return stroke_box(points_, line_width(item.style.width));
}

const BoxList& CairoPresenter::changes(const Canvas& cv) {
    damage_.update(cv, [&](const Item& item, std::uint64_t& hash, std::uint64_t& look) {
        return _measure(cv, item, hash, look);
    });
    return damage_.looks;
}

// Cairo clips a path geometrically before it rasterises it, which moves the edge pixels of an
// aliased shape next to the clip's edge. So the items are drawn into a scratch image clipped to
// the boxes grown by CLIP_MARGIN px (cleared there first), and only the boxes themselves are then
// copied from there: each pixel comes out as drawing the whole list afresh gives it.
void CairoPresenter::draw(cairo_surface_t* image, const BoxList& boxes, const Canvas& cv) {
    if (boxes.empty()) return;
    const int w = width_, h = height_;
    if (!scratch_ || cairo_image_surface_get_width(scratch_) != w || cairo_image_surface_get_height(scratch_) != h) {
        if (scratch_) cairo_surface_destroy(scratch_);
        scratch_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    grown_.clear();
    for (const PixelBox& b : boxes.boxes)
        grown_.add(PixelBox{b.x1 - CLIP_MARGIN, b.y1 - CLIP_MARGIN, b.x2 + CLIP_MARGIN, b.y2 + CLIP_MARGIN});

    // Box by box (a clip of one rectangle is cheaper for cairo than one of several); the grown
    // boxes lie BoxList::NEAR px apart, so no box's clip edge comes near another box.
    raster_.pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(scratch_));
    raster_.stride = cairo_image_surface_get_stride(scratch_) / 4;
    cairo_t* cr = cairo_create(scratch_);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_tolerance(cr, CURVE_TOLERANCE);
    for (const PixelBox& b : grown_.boxes) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_surface_flush(scratch_);
        raster_.clip = b.clipped(w, h);
        damage_.each_meeting(cv, b, [&](const Item& item) { _draw(cr, cv, item); });
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(scratch_);
    cairo_surface_flush(scratch_);

    cr = cairo_create(image);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, scratch_, 0, 0);
    cairo_new_path(cr);
    for (const PixelBox& b : boxes.boxes)
        cairo_rectangle(cr, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
}

// Draws the plain shapes (lines, ovals, rectangles) straight into the scratch image's pixels, at
// a fraction of cairo's cost for so few pixels; false for the others.
bool CairoPresenter::_raster(const Item& item, const ItemPaint& paint) {
    const auto& p = points_;
    const double lw = paint.width;
    switch (item.kind) {
        case ItemKind::line: {
            if (p.size() < 2) return false;
            raster_.colour = pixel(paint.stroke_colour);
            line_.clear();
            for (const PixelPoint& q : p) line_.push_back({q.x + 0.5, q.y + 0.5});
            // A 1 px stroke covers the same pixel centres with any join.
            const bool round = paint.join == Join::round && paint.width > 1;
            if (paint.dash)
                raster_.dash_polyline(line_, lw, round, dash_.on, dash_.off);
            else
                raster_.stroke_polyline(line_, lw, round);
            return true;
        }
        case ItemKind::oval:
        case ItemKind::rectangle: {
            const double x1 = p[0].x, y1 = p[0].y, x2 = p[1].x, y2 = p[1].y;
            const bool rect = item.kind == ItemKind::rectangle;
            if (paint.fill) {
                raster_.colour = pixel(item.fill());
                if (rect)
                    raster_.fill_box(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
                else
                    raster_.fill_ellipse((x1 + x2) / 2, (y1 + y2) / 2, (x2 - x1) / 2, (y2 - y1) / 2);
            }
            if (paint.stroke) {
                raster_.colour = pixel(paint.stroke_colour);
                const double h = lw / 2, o = 0.5;  // the outline's path runs through pixel centres
                if (!rect) {
                    raster_.stroke_ellipse((x1 + x2) / 2 + o, (y1 + y2) / 2 + o, (x2 - x1) / 2, (y2 - y1) / 2, h);
                } else {
                    // Mitred corners: the four sides' bands, each as long as the outer box.
                    const double l = x1 + o - h, r = x2 + o + h, t = y1 + o - h, b = y2 + o + h;
                    const Raster::Point bands[4][4] = {{{l, t}, {r, t}, {r, y1 + o + h}, {l, y1 + o + h}},
                                                       {{l, y2 + o - h}, {r, y2 + o - h}, {r, b}, {l, b}},
                                                       {{l, t}, {x1 + o + h, t}, {x1 + o + h, b}, {l, b}},
                                                       {{x2 + o - h, t}, {r, t}, {r, b}, {x2 + o - h, b}}};
                    for (const auto& band : bands) raster_.fill_convex(band, 4);
                }
            }
            return true;
        }
        default:
            return false;
    }
}

void CairoPresenter::_draw(cairo_t* cr, const Canvas& cv, const Item& item) {
    if (!_geometry(cv, item)) return;
    const auto& p = points_;
    if (item.kind == ItemKind::text) {
        const Face& face = _face(item.style.font_size);
        if (!face.font) return;
        set_colour(cr, item.fill());
        text_.assign(cv.text_of(item));
        // From the layout's corner down to its baseline.
        cairo_set_scaled_font(cr, face.font);
        cairo_move_to(cr, p[0].x, p[0].y + face.ascent);
        cairo_show_text(cr, text_.c_str());
        return;
    }
    const ItemPaint paint = item_paint(item, p);
    if (_raster(item, paint) || item.kind != ItemKind::polygon) return;
    if (paint.dot) {
        const PixelBox b = dot_box(p[0], paint.width);
        set_colour(cr, paint.stroke_colour);
        ellipse(cr, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
        cairo_fill(cr);
        return;
    }
    if (paint.fill) {
        set_colour(cr, item.fill());
        cairo_new_path(cr);
        cairo_move_to(cr, p[0].x, p[0].y);
        for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x, p[i].y);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    }
    if (paint.stroke) {
        set_colour(cr, paint.stroke_colour);
        path(cr, p);
        stroke(cr, paint);
    }
}

#endif
