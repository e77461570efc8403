#include "tk/x11/shape_mask.h"

#ifdef HOP_HAVE_XSHAPE

#include <tcl.h>
#include <tk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int SPLINE_STEPS = 12;  // segments per span of a smooth line, as Tk draws them
constexpr char DASH[2] = {4, 3};  // px on, px off
constexpr int FULL_ARC = 360 * 64;

std::vector<XPoint> points;  // reused points of one item's request (one thread draws)
std::vector<XRectangle> clips;  // reused boxes the mask is redrawn in

// A canvas coordinate as Tk hands it to the X server: rounded half away from zero, kept in a short.
short to_pixel(double v) {
    double t = v > 0 ? v + 0.5 : v - 0.5;
    t = std::clamp(t, -32768.0, 32767.0);
    return static_cast<short>(t);
}

// Tk's width of an outline or line in whole pixels: at least 1, rounded.
int line_width(double width) { return static_cast<int>(std::max(width, 1.0) + 0.5); }

bool all_finite(std::span<const double> pts) {
    for (double v : pts)
        if (!std::isfinite(v)) return false;
    return true;
}

// FNV-1a over raw bytes.
void mix(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

// Appends the points of Tk's smooth curve through the control points `p` (n points): the spline
// of parabolic spans that Tk's canvas draws for a line with -smooth true, SPLINE_STEPS segments
// each, rounded as Tk rounds them.
void spline_points(const double* p, int n, std::vector<XPoint>& out) {
    auto put = [&](double x, double y) { out.push_back(XPoint{to_pixel(x), to_pixel(y)}); };
    auto bezier = [&](const double c[8]) {
        for (int i = 1; i <= SPLINE_STEPS; ++i) {
            const double t = static_cast<double>(i) / SPLINE_STEPS, t2 = t * t, t3 = t2 * t;
            const double u = 1.0 - t, u2 = u * u, u3 = u2 * u;
            put(c[0] * u3 + 3.0 * (c[2] * t * u2 + c[4] * t2 * u) + c[6] * t3,
                c[1] * u3 + 3.0 * (c[3] * t * u2 + c[5] * t2 * u) + c[7] * t3);
        }
    };
    const int m = n * 2;
    double c[8];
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
    for (int i = 2; i < n; ++i, p += 2) {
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

// One side of a rectangle's or oval's box after rounding: Tk widens a box that rounds to no
// width by one pixel, on the side the unrounded box leans to.
void widen(double lo, double hi, short& a, short& b) {
    if (a != b) return;
    const auto i1 = static_cast<short>(lo), i2 = static_cast<short>(hi);
    bool grow_high = false;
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

void set_line(Display* d, GC gc, int width, int style, int cap, int join) {
    XGCValues v;
    v.line_width = width;
    v.line_style = style;
    v.cap_style = cap;
    v.join_style = join;
    XChangeGC(d, gc, GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle, &v);
}

void on_canvas_structure(ClientData self, XEvent* event) {
    if (event->type == DestroyNotify) static_cast<ShapeMask*>(self)->release();
}

}  // namespace

ShapeMask::ShapeMask(Tcl_Interp* interp, std::string_view path, int w, int h, std::string font_family)
    : width(std::max(w, 1)), height(std::max(h, 1)), interp_(interp), family_(std::move(font_family)) {
    if (Tk_Window main = Tk_MainWindow(interp_)) {
        const std::string name(path);
        tkwin_ = Tk_NameToWindow(interp_, name.c_str(), main);
    }
    Tcl_ResetResult(interp_);
    if (!tkwin_) {
        released_ = true;
        return;
    }
    display_ = Tk_Display(tkwin_);
    const Window root = RootWindow(display_, Tk_ScreenNumber(tkwin_));
    pixmap = XCreatePixmap(display_, root, static_cast<unsigned>(width), static_cast<unsigned>(height), 1);
    XGCValues v;
    v.foreground = 1;
    v.background = 0;
    v.graphics_exposures = False;
    gc_ = XCreateGC(display_, pixmap, GCForeground | GCBackground | GCGraphicsExposures, &v);
    XSetDashes(display_, gc_, 0, DASH, 2);
    v.function = GXor;
    or_gc_ = XCreateGC(display_, pixmap, GCForeground | GCBackground | GCGraphicsExposures | GCFunction, &v);
    Tk_CreateEventHandler(tkwin_, StructureNotifyMask, on_canvas_structure, this);
}

ShapeMask::~ShapeMask() { release(); }

void ShapeMask::release() {
    if (released_) return;
    released_ = true;
    Tk_DeleteEventHandler(tkwin_, StructureNotifyMask, on_canvas_structure, this);
    _drop_texts();
    for (auto& [size, font] : fonts_) Tk_FreeFont(font);
    fonts_.clear();
    XFreeGC(display_, gc_);
    XFreeGC(display_, or_gc_);
    XFreePixmap(display_, pixmap);
    pixmap = 0;
}

void ShapeMask::_drop_texts() {
    for (auto& [key, text] : texts_)
        if (text.bits) XFreePixmap(display_, text.bits);
    texts_.clear();
}

Tk_Font_* ShapeMask::_font(int size) {
    if (auto it = fonts_.find(size); it != fonts_.end()) return it->second;
    // The same name as the presenter's, so that both share one entry of Tk's font cache.
    Tcl_Obj* parts[3] = {Tcl_NewStringObj(family_.c_str(), -1), Tcl_NewIntObj(size), Tcl_NewStringObj("bold", -1)};
    Tcl_Obj* name = Tcl_NewListObj(3, parts);
    Tcl_IncrRefCount(name);
    Tk_Font font = Tk_AllocFontFromObj(interp_, tkwin_, name);
    Tcl_DecrRefCount(name);
    if (!font) Tcl_ResetResult(interp_);
    fonts_.emplace(size, font);
    return font;
}

// The pixels of `text` in Tk's bold face of `size` points: drawn by Tk into a scratch pixmap, read
// back once, and kept as a one-bit pixmap of their bounding box.
ShapeMask::Text* ShapeMask::_text(int size, std::string_view text) {
    text_key_.assign(reinterpret_cast<const char*>(&size), sizeof size);
    text_key_.append(text);
    if (auto it = texts_.find(text_key_); it != texts_.end()) return &it->second;
    if (texts_.size() >= MAX_TEXTS) _drop_texts();
    Text& out = texts_[text_key_];
    Tk_Font font = _font(size);
    if (!font) return &out;

    const std::string s(text);
    Tk_TextLayout layout = Tk_ComputeTextLayout(font, s.c_str(), -1, 0, TK_JUSTIFY_LEFT, 0, &out.layout_w,
                                                &out.layout_h);
    Tk_FontMetrics fm;
    Tk_GetFontMetrics(font, &fm);
    const int pad = std::max(fm.linespace, 1);  // room for glyphs that reach out of the layout
    const int sw = out.layout_w + 2 * pad, sh = out.layout_h + 2 * pad;
    const int screen = Tk_ScreenNumber(tkwin_);
    const Window root = RootWindow(display_, screen);
    Pixmap scratch = XCreatePixmap(display_, root, static_cast<unsigned>(sw), static_cast<unsigned>(sh),
                                   static_cast<unsigned>(DefaultDepth(display_, screen)));
    XGCValues v;
    v.foreground = BlackPixel(display_, screen);
    v.graphics_exposures = False;
    GC gc = XCreateGC(display_, scratch, GCForeground | GCGraphicsExposures, &v);
    XFillRectangle(display_, scratch, gc, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh));
    XSetForeground(display_, gc, WhitePixel(display_, screen));
    Tk_DrawTextLayout(display_, scratch, gc, layout, pad, pad, 0, -1);
    Tk_FreeTextLayout(layout);
    XImage* image = XGetImage(display_, scratch, 0, 0, static_cast<unsigned>(sw), static_cast<unsigned>(sh),
                              AllPlanes, ZPixmap);
    XFreeGC(display_, gc);
    XFreePixmap(display_, scratch);
    if (!image) return &out;

    const unsigned long black = BlackPixel(display_, screen);
    int x1 = sw, y1 = sh, x2 = 0, y2 = 0;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            if (XGetPixel(image, x, y) != black) {
                x1 = std::min(x1, x);
                y1 = std::min(y1, y);
                x2 = std::max(x2, x + 1);
                y2 = std::max(y2, y + 1);
            }
    if (x2 > x1) {
        out.w = x2 - x1;
        out.h = y2 - y1;
        out.dx = x1 - pad;
        out.dy = y1 - pad;
        const int stride = (out.w + 7) / 8;
        char* data = static_cast<char*>(std::calloc(static_cast<std::size_t>(stride * out.h), 1));
        XImage* bits = XCreateImage(display_, DefaultVisual(display_, screen), 1, XYBitmap, 0, data,
                                    static_cast<unsigned>(out.w), static_cast<unsigned>(out.h), 8, stride);
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) XPutPixel(bits, x, y, XGetPixel(image, x1 + x, y1 + y) != black);
        out.bits = XCreatePixmap(display_, root, static_cast<unsigned>(out.w), static_cast<unsigned>(out.h), 1);
        XSetClipMask(display_, gc_, None);
        XPutImage(display_, out.bits, gc_, bits, 0, 0, 0, 0, static_cast<unsigned>(out.w),
                  static_cast<unsigned>(out.h));
        XDestroyImage(bits);
    }
    XDestroyImage(image);
    return &out;
}

// The pixel geometry Tk sends to the server for the item, into `points`: a line's vertices (a
// smooth line's curve), a polygon's vertices closed through the first again, a rectangle's or
// oval's corners after rounding and widening, a text's drawing origin (and its kept pixels in
// `text`). False when the item paints nothing.
bool ShapeMask::_geometry(const Canvas& cv, const Item& item, Text*& text) {
    const auto pts = cv.coords_of(item);
    const int n = static_cast<int>(pts.size() / 2);
    auto& p = points;
    p.clear();
    if (n < 1 || !all_finite(pts)) return false;
    switch (item.kind) {
        case ItemKind::line:
            if (n < 2 || item.fill().empty()) return false;
            if (item.style.smooth && n > 2) {
                spline_points(pts.data(), n, p);
            } else {
                for (int i = 0; i < n; ++i) p.push_back(XPoint{to_pixel(pts[2 * i]), to_pixel(pts[2 * i + 1])});
            }
            return true;
        case ItemKind::oval:
        case ItemKind::rectangle: {
            if (n < 2) return false;
            if (item.fill().empty() && (item.outline().empty() || item.style.width == 0)) return false;
            const double bx1 = std::min(pts[0], pts[2]), bx2 = std::max(pts[0], pts[2]);
            const double by1 = std::min(pts[1], pts[3]), by2 = std::max(pts[1], pts[3]);
            XPoint a{to_pixel(bx1), to_pixel(by1)}, b{to_pixel(bx2), to_pixel(by2)};
            widen(bx1, bx2, a.x, b.x);
            widen(by1, by2, a.y, b.y);
            p.push_back(a);
            p.push_back(b);
            return true;
        }
        case ItemKind::polygon: {
            const bool outline = !item.outline().empty();
            if (item.fill().empty() && !outline) return false;
            for (int i = 0; i < n; ++i) p.push_back(XPoint{to_pixel(pts[2 * i]), to_pixel(pts[2 * i + 1])});
            const bool open = n > 1 && (pts[0] != pts[2 * n - 2] || pts[1] != pts[2 * n - 1]);
            if (open) p.push_back(p[0]);  // Tk closes the outline through the first point again
            return outline || p.size() > 3;
        }
        case ItemKind::text: {
            const auto s = cv.text_of(item);
            if (s.empty() || item.fill().empty()) return false;
            text = _text(item.style.font_size, s);
            if (!text->bits) return false;
            const int dx = item.style.anchor == Anchor::e ? -text->layout_w : -(text->layout_w / 2);
            const int dy = -(text->layout_h / 2);
            p.push_back(XPoint{to_pixel(pts[0] + dx), to_pixel(pts[1] + dy)});
            return true;
        }
    }
    return false;
}

// Answers the item's box and sets its hash: of what decides its pixels, the geometry as the
// server receives it (so moves under a pixel that round alike change nothing).
PixelBox ShapeMask::_measure(const Canvas& cv, const Item& item, std::uint64_t& hash, std::uint64_t& look) {
    Text* text = nullptr;
    if (!_geometry(cv, item, text)) return {};
    const Style& s = item.style;
    const int lw = line_width(s.width);
    std::uint64_t h = 1469598103934665603ull;
    const unsigned char flags[5] = {static_cast<unsigned char>(item.kind), s.dash, !item.fill().empty(),
                                    !item.outline().empty(), s.width == 0};
    mix(h, flags, sizeof flags);
    mix(h, &lw, sizeof lw);
    mix(h, points.data(), points.size() * sizeof(XPoint));
    if (text) {
        const auto str = cv.text_of(item);
        mix(h, &s.font_size, sizeof s.font_size);
        mix(h, str.data(), str.size());
        hash = look = h;
        mix(look, item.fill().s, sizeof(Colour::s));
        const XPoint at = points[0];
        return {at.x + text->dx, at.y + text->dy, at.x + text->dx + text->w, at.y + text->dy + text->h};
    }
    hash = look = h;
    const Colour fill = item.fill(), outline = item.outline();
    mix(look, fill.s, sizeof fill.s);
    mix(look, outline.s, sizeof outline.s);
    short x1 = points[0].x, x2 = x1, y1 = points[0].y, y2 = y1;
    for (const XPoint& q : points) {
        x1 = std::min(x1, q.x);
        x2 = std::max(x2, q.x);
        y1 = std::min(y1, q.y);
        y2 = std::max(y2, q.y);
    }
    const int pad = lw + 2;  // half a stroke, miter corners, a dash's end
    return {x1 - pad, y1 - pad, x2 + pad + 1, y2 + pad + 1};
}

void ShapeMask::_draw(const Canvas& cv, const Item& item) {
    Text* text = nullptr;
    if (!_geometry(cv, item, text)) return;
    Display* d = display_;
    auto& p = points;
    const int lw = line_width(item.style.width);
    switch (item.kind) {
        case ItemKind::line:
            set_line(d, gc_, lw, item.style.dash ? LineOnOffDash : LineSolid, CapButt, JoinRound);
            XDrawLines(d, pixmap, gc_, p.data(), static_cast<int>(p.size()), CoordModeOrigin);
            return;
        case ItemKind::oval:
        case ItemKind::rectangle: {
            const short x1 = p[0].x, y1 = p[0].y;
            const auto w = static_cast<unsigned>(p[1].x - x1), h = static_cast<unsigned>(p[1].y - y1);
            const bool rect = item.kind == ItemKind::rectangle;
            if (!item.fill().empty()) {
                if (rect)
                    XFillRectangle(d, pixmap, gc_, x1, y1, w, h);
                else
                    XFillArc(d, pixmap, gc_, x1, y1, w, h, 0, FULL_ARC);
            }
            if (!item.outline().empty() && item.style.width != 0) {
                set_line(d, gc_, lw, LineSolid, CapProjecting, JoinMiter);
                if (rect)
                    XDrawRectangle(d, pixmap, gc_, x1, y1, w, h);
                else
                    XDrawArc(d, pixmap, gc_, x1, y1, w, h, 0, FULL_ARC);
            }
            return;
        }
        case ItemKind::polygon: {
            const bool outline = !item.outline().empty();
            set_line(d, gc_, lw, LineSolid, CapRound, JoinRound);
            if (p.size() < 3) {
                XFillArc(d, pixmap, gc_, p[0].x - lw / 2, p[0].y - lw / 2, static_cast<unsigned>(lw + 1),
                         static_cast<unsigned>(lw + 1), 0, FULL_ARC);
                return;
            }
            if (!item.fill().empty() && p.size() > 3)
                XFillPolygon(d, pixmap, gc_, p.data(), static_cast<int>(p.size()), Complex, CoordModeOrigin);
            if (outline) XDrawLines(d, pixmap, gc_, p.data(), static_cast<int>(p.size()), CoordModeOrigin);
            return;
        }
        case ItemKind::text:
            XCopyArea(d, text->bits, pixmap, or_gc_, 0, 0, static_cast<unsigned>(text->w),
                      static_cast<unsigned>(text->h), p[0].x + text->dx, p[0].y + text->dy);
            return;
    }
}

// Sorts both frames' keys by `by` and adds to `out` the boxes of the keys that one frame has and
// the other has not (each key matches at most one of the other frame).
void ShapeMask::_difference(std::vector<Key>& now, const std::vector<PixelBox>& now_boxes,
                            std::vector<Key>& before, const std::vector<PixelBox>& before_boxes,
                            std::uint64_t Key::*by, BoxList& out) {
    auto less = [by](const Key& a, const Key& b) { return a.*by < b.*by; };
    std::sort(now.begin(), now.end(), less);
    std::sort(before.begin(), before.end(), less);
    std::size_t a = 0, b = 0;
    while (a < now.size() || b < before.size()) {
        if (b == before.size() || (a < now.size() && now[a].*by < before[b].*by)) {
            out.add(now_boxes[now[a++].index]);
        } else if (a == now.size() || before[b].*by < now[a].*by) {
            out.add(before_boxes[before[b++].index]);
        } else {
            ++a;
            ++b;
        }
    }
}

PixelBox ShapeMask::update(const Canvas& cv) {
    changed.clear();
    if (released_) return {};
    keys_.clear();
    boxes_.clear();
    for (std::uint32_t i = 0; i < cv.items.size(); ++i) {
        const Item& item = cv.items[i];
        Key key{0, 0, i};
        boxes_.push_back(_measure(cv, item, key.hash, key.look));
        if (!boxes_.back().empty()) keys_.push_back(key);
    }
    // The items of one frame that the other has not: their boxes are where the mask changed.
    dirty_.clear();
    looks_.clear();
    _difference(keys_, boxes_, last_keys_, last_boxes_, &Key::hash, dirty_);
    _difference(keys_, boxes_, last_keys_, last_boxes_, &Key::look, looks_);
    if (whole_) {
        dirty_.clear();
        dirty_.add(PixelBox{0, 0, width, height});
    }
    looks_.add(dirty_);
    changed = looks_.clipped(width, height);
    keys_.swap(last_keys_);
    boxes_.swap(last_boxes_);
    dirty_ = dirty_.clipped(width, height);
    if (dirty_.empty()) return {};
    whole_ = false;

    clips.clear();
    for (const PixelBox& b : dirty_.boxes)
        clips.push_back(XRectangle{static_cast<short>(b.x1), static_cast<short>(b.y1),
                                    static_cast<unsigned short>(b.x2 - b.x1), static_cast<unsigned short>(b.y2 - b.y1)});
    const int n = static_cast<int>(clips.size());
    XSetClipRectangles(display_, gc_, 0, 0, clips.data(), n, Unsorted);
    XSetClipRectangles(display_, or_gc_, 0, 0, clips.data(), n, Unsorted);
    XSetForeground(display_, gc_, 0);
    XFillRectangles(display_, pixmap, gc_, clips.data(), n);
    XSetForeground(display_, gc_, 1);
    auto meets = [](const PixelBox& a, const PixelBox& b) {
        return a.x2 > b.x1 && a.x1 < b.x2 && a.y2 > b.y1 && a.y1 < b.y2;
    };
    for (std::size_t i = 0; i < cv.items.size(); ++i) {
        const PixelBox& box = last_boxes_[i];
        if (box.empty() || !meets(box, dirty_.bounds)) continue;
        if (std::none_of(dirty_.boxes.begin(), dirty_.boxes.end(), [&](const PixelBox& d) { return meets(box, d); }))
            continue;
        _draw(cv, cv.items[i]);
    }
    return dirty_.bounds;
}

#endif
