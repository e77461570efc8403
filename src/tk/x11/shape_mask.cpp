/*
 * Keeps a depth-1 server pixmap in step with a display list, redrawing just the boxes whose
 * painted pixels changed. A frame runs in two passes: _measure gives each item's box and hashes to
 * the damage tracker, then _draw repaints the items that meet the dirty boxes. Both passes go
 * through _geometry, which overwrites the shared `points`, so its contents hold for one item at a
 * time. Text takes a longer path: it is rendered and read back once, then copied from a cache. The
 * canvas window must still exist when release() runs; after it, update() does nothing.
 */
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

#include "render/font_face.h"
#include "render/scaled_canvas.h"

namespace {

constexpr char DASH[2] = {DASH_ON, DASH_OFF};  // px on, px off
// X measures arcs in 64ths of a degree, so a full turn is 23040.
constexpr int FULL_ARC = 360 * 64;

std::vector<PixelPoint> points;  // reused points of one item's request (one thread draws)
std::vector<XPoint> xpoints;     // the same, as Xlib takes them
std::vector<XRectangle> clips;   // reused boxes the mask is redrawn in

// Answers a pointer into `xpoints`, good until the next call; the number of points to pass along
// with it is points.size().
const XPoint* as_xpoints() {
    xpoints.clear();
    for (const PixelPoint& q : points) xpoints.push_back(XPoint{q.x, q.y});
    return xpoints.data();
}

// The stroke of `paint` as the GC's line attributes.
void set_line(Display* d, GC gc, const ItemPaint& paint) {
    XGCValues v;
    v.line_width = paint.width;
    v.line_style = paint.dash ? LineOnOffDash : LineSolid;
    v.cap_style = paint.cap == Cap::butt ? CapButt : paint.cap == Cap::projecting ? CapProjecting : CapRound;
    v.join_style = paint.join == Join::miter ? JoinMiter : JoinRound;
    // `v` is left uninitialised apart from these four fields; Xlib reads just the ones the mask
    // names.
    XChangeGC(d, gc, GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle, &v);
}

// If Tk destroys the canvas first, the resources are let go here, while the window can still be
// used. The destructor's own release() then returns at once.
void on_canvas_structure(ClientData self, XEvent* event) {
    if (event->type == DestroyNotify) static_cast<ShapeMask*>(self)->release();
}

}  // namespace

// Sizes are raised to at least 1 because the server refuses a pixmap with a zero side.
ShapeMask::ShapeMask(Tcl_Interp* interp, std::string_view path, int w, int h, std::string font_family)
    : width_(std::max(w, 1)),
      height_(std::max(h, 1)),
      interp_(interp),
      family_(std::move(font_family)),
      damage_(width_, height_) {
    if (Tk_Window main = Tk_MainWindow(interp_)) {
        const std::string name(path);
        tkwin_ = Tk_NameToWindow(interp_, name.c_str(), main);
    }
    // A failed lookup leaves its error message in the interpreter; cleared, it cannot pass for the
    // result of the script that is running.
    Tcl_ResetResult(interp_);
    if (!tkwin_) {
        // Without a canvas the mask starts out released: pixmap() stays 0, update() answers an
        // empty box, and release() has nothing to free.
        released_ = true;
        return;
    }
    display_ = Tk_Display(tkwin_);
    const Window root = RootWindow(display_, Tk_ScreenNumber(tkwin_));
    pixmap_ = XCreatePixmap(display_, root, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 1);
    XGCValues v;
    v.foreground = 1;
    v.background = 0;
    // Otherwise each XCopyArea of kept text would send a NoExpose or GraphicsExpose event back to
    // the program.
    v.graphics_exposures = False;
    gc_ = XCreateGC(display_, pixmap_, GCForeground | GCBackground | GCGraphicsExposures, &v);
    XSetDashes(display_, gc_, 0, DASH, 2);
    // A kept text is copied as a whole rectangle, clear bits included. Or-ing leaves the bits that
    // earlier items set beneath it (1 or 0 gives 1), where a plain copy would erase them.
    v.function = GXor;
    or_gc_ = XCreateGC(display_, pixmap_, GCForeground | GCBackground | GCGraphicsExposures | GCFunction, &v);
    Tk_CreateEventHandler(tkwin_, StructureNotifyMask, on_canvas_structure, this);
}

ShapeMask::~ShapeMask() { release(); }

void ShapeMask::release() {
    if (released_) return;
    released_ = true;
    // The handler holds a bare `this`, so it must go before the object does.
    Tk_DeleteEventHandler(tkwin_, StructureNotifyMask, on_canvas_structure, this);
    _drop_texts();
    for (auto& [size, font] : fonts_) Tk_FreeFont(font);
    fonts_.clear();
    XFreeGC(display_, gc_);
    XFreeGC(display_, or_gc_);
    XFreePixmap(display_, pixmap_);
    pixmap_ = 0;
}

// Pointers that _text() answered earlier are dangling after this.
void ShapeMask::_drop_texts() {
    for (auto& [key, text] : texts_)
        if (text.bits) XFreePixmap(display_, text.bits);
    texts_.clear();
}

Tk_Font_* ShapeMask::_font(int size) {
    if (auto it = fonts_.find(size); it != fonts_.end()) return it->second;
    // The same name as the presenter's, so that both share one entry of Tk's font cache.
    Tcl_Obj* name = Tcl_NewStringObj(tk_font_name(family_, size).c_str(), -1);
    Tcl_IncrRefCount(name);
    Tk_Font font = Tk_AllocFontFromObj(interp_, tkwin_, name);
    Tcl_DecrRefCount(name);
    if (!font) Tcl_ResetResult(interp_);
    // A failure is kept too, as null, so a size without a font is not asked for again until
    // set_scale() empties the map.
    fonts_.emplace(size, font);
    return font;
}

// The pixels of `text` in Tk's bold face of `size` points: drawn by Tk into a scratch pixmap, read
// back once, and kept as a one-bit pixmap of their bounding box.
ShapeMask::Text* ShapeMask::_text(int size, std::string_view text) {
    // The key is the raw bytes of `size`, then the string. The prefix has a fixed length, so size
    // 1 with "2x" and size 12 with "x" stay apart.
    text_key_.assign(reinterpret_cast<const char*>(&size), sizeof size);
    text_key_.append(text);
    if (auto it = texts_.find(text_key_); it != texts_.end()) return &it->second;
    // Dropping comes before the new entry is made, or `out` would refer to an erased one.
    if (texts_.size() >= MAX_TEXTS) _drop_texts();
    // The entry exists before anything is drawn. Each early return below thus leaves it with
    // `bits` 0, and the string counts as painting nothing for as long as the entry is kept.
    Text& out = texts_[text_key_];
    Tk_Font font = _font(size);
    if (!font) return &out;

    const std::string s(text);
    Tk_TextLayout layout = Tk_ComputeTextLayout(font, s.c_str(), -1, 0, TK_JUSTIFY_LEFT, 0, &out.layout_w,
                                                &out.layout_h);
    Tk_FontMetrics fm;
    Tk_GetFontMetrics(font, &fm);
    const int pad = std::max(fm.linespace, 1);  // room for glyphs that reach out of the layout
    // With a 40 x 16 layout and a line space of 16, the scratch pixmap is 72 x 48 and the layout
    // starts at (16, 16).
    const int sw = out.layout_w + 2 * pad, sh = out.layout_h + 2 * pad;
    const int screen = Tk_ScreenNumber(tkwin_);
    const Window root = RootWindow(display_, screen);
    Pixmap scratch = XCreatePixmap(display_, root, static_cast<unsigned>(sw), static_cast<unsigned>(sh),
                                   static_cast<unsigned>(DefaultDepth(display_, screen)));
    XGCValues v;
    v.foreground = BlackPixel(display_, screen);
    v.graphics_exposures = False;
    GC gc = XCreateGC(display_, scratch, GCForeground | GCGraphicsExposures, &v);
    // A new pixmap's contents are undefined; the black ground is what the scan below compares
    // with.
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
    // The box starts inside out and its right and bottom edges are exclusive. If no pixel is
    // found, as for a string of spaces, x2 stays 0 and no bitmap is made.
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
        // Offsets count from the layout's origin: with pad 16, a first set column of 14 gives dx
        // -2, a glyph reaching out to the left.
        out.dx = x1 - pad;
        out.dy = y1 - pad;
        // Whole bytes per row: 13 px take (13 + 7) / 8 = 2.
        const int stride = (out.w + 7) / 8;
        // Allocated with calloc because XDestroyImage frees the data along with the image.
        char* data = static_cast<char*>(std::calloc(static_cast<std::size_t>(stride * out.h), 1));
        XImage* bits = XCreateImage(display_, DefaultVisual(display_, screen), 1, XYBitmap, 0, data,
                                    static_cast<unsigned>(out.w), static_cast<unsigned>(out.h), 8, stride);
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) XPutPixel(bits, x, y, XGetPixel(image, x1 + x, y1 + y) != black);
        out.bits = XCreatePixmap(display_, root, static_cast<unsigned>(out.w), static_cast<unsigned>(out.h), 1);
        // gc_ may still be clipped to the boxes of the last update, which would cut pieces out of
        // this bitmap.
        XSetClipMask(display_, gc_, None);
        XPutImage(display_, out.bits, gc_, bits, 0, 0, 0, 0, static_cast<unsigned>(out.w),
                  static_cast<unsigned>(out.h));
        XDestroyImage(bits);
    }
    XDestroyImage(image);
    return &out;
}

// The pixel geometry Tk sends to the server for the item, into `points` (see item_points); for
// text its drawing origin (and its kept pixels in `text`). False when the item paints nothing.
bool ShapeMask::_geometry(const Canvas& cv, const Item& item, Text*& text) {
    if (!item_points(cv, item, points)) return false;
    if (item.kind != ItemKind::text) return true;
    const auto pts = cv.coords_of(item);
    text = _text(item.style.font_size, cv.text_of(item));
    if (!text->bits) return false;
    // The anchor works on the size of the layout, not on that of the set pixels, which can be
    // smaller or reach outside it.
    points[0] = text_corner(pts[0], pts[1], item.style.anchor, text->layout_w, text->layout_h);
    return true;
}

// Answers the item's box and sets its hashes (see item_hashes).
PixelBox ShapeMask::_measure(const Canvas& cv, const Item& item, std::uint64_t& hash, std::uint64_t& look) {
    Text* text = nullptr;
    if (!_geometry(cv, item, text)) return {};
    // The hashes read `points`, so _geometry has to run first for the same item.
    item_hashes(cv, item, points, hash, look);
    if (text) {
        const PixelPoint at = points[0];
        // Drawn at (100, 50) with dx 1, dy 3 and 38 x 11 set pixels, the text has the box (101,
        // 53) to (139, 64).
        return {at.x + text->dx, at.y + text->dy, at.x + text->dx + text->w, at.y + text->dy + text->h};
    }
    return stroke_box(points, line_width(item.style.width));
}

void ShapeMask::_draw(const Canvas& cv, const Item& item) {
    Text* text = nullptr;
    // Computed again, since measuring the other items has overwritten `points`.
    if (!_geometry(cv, item, text)) return;
    Display* d = display_;
    const auto& p = points;
    if (text) {
        XCopyArea(d, text->bits, pixmap_, or_gc_, 0, 0, static_cast<unsigned>(text->w), static_cast<unsigned>(text->h),
                  p[0].x + text->dx, p[0].y + text->dy);
        return;
    }
    const ItemPaint paint = item_paint(item, p);
    set_line(d, gc_, paint);
    if (paint.dot) {
        const PixelBox b = dot_box(p[0], paint.width);
        XFillArc(d, pixmap_, gc_, b.x1, b.y1, static_cast<unsigned>(b.x2 - b.x1), static_cast<unsigned>(b.y2 - b.y1), 0,
                 FULL_ARC);
        return;
    }
    const auto n = static_cast<int>(p.size());
    switch (item.kind) {
        case ItemKind::line:
            XDrawLines(d, pixmap_, gc_, const_cast<XPoint*>(as_xpoints()), n, CoordModeOrigin);
            return;
        case ItemKind::oval:
        case ItemKind::rectangle: {
            const short x1 = p[0].x, y1 = p[0].y;
            // p[0] must be the top-left corner, or the unsigned sizes wrap. For x from 10 to 20, w
            // is 10: a fill covers columns 10 to 19, while a 1 px outline runs through 10 and 20.
            const auto w = static_cast<unsigned>(p[1].x - x1), h = static_cast<unsigned>(p[1].y - y1);
            const bool rect = item.kind == ItemKind::rectangle;
            if (paint.fill) {
                if (rect)
                    XFillRectangle(d, pixmap_, gc_, x1, y1, w, h);
                else
                    XFillArc(d, pixmap_, gc_, x1, y1, w, h, 0, FULL_ARC);
            }
            if (paint.stroke) {
                if (rect)
                    XDrawRectangle(d, pixmap_, gc_, x1, y1, w, h);
                else
                    XDrawArc(d, pixmap_, gc_, x1, y1, w, h, 0, FULL_ARC);
            }
            return;
        }
        case ItemKind::polygon:
            if (paint.fill)
                XFillPolygon(d, pixmap_, gc_, const_cast<XPoint*>(as_xpoints()), n, Complex, CoordModeOrigin);
            if (paint.stroke) XDrawLines(d, pixmap_, gc_, const_cast<XPoint*>(as_xpoints()), n, CoordModeOrigin);
            return;
        case ItemKind::text:
            return;
    }
}

void ShapeMask::set_scale(double s) {
    if (s == scale_) return;
    scale_ = s;
    if (released_) return;
    const DashPattern pattern = dash_at(s);
    // Xlib takes dash lengths as char, which may be signed, so 200 px becomes 127 instead of a
    // negative number.
    const char dash[2] = {static_cast<char>(std::min(pattern.on, 127)), static_cast<char>(std::min(pattern.off, 127))};
    XSetDashes(display_, gc_, 0, dash, 2);
    // Kept text and fonts were sized at the old px per point.
    _drop_texts();
    for (auto& [size, font] : fonts_) Tk_FreeFont(font);
    fonts_.clear();
    damage_.invalidate();
}

PixelBox ShapeMask::update(const Canvas& picture) {
    if (released_) {
        damage_.looks.clear();
        return {};
    }
    // At any other scale the list is rebuilt into device_, and `cv` refers to that member for the
    // rest of the call.
    const Canvas& cv = scale_ == 1.0 ? picture : (scale_canvas(picture, scale_, device_), device_);
    damage_.update(cv, [&](const Item& item, std::uint64_t& hash, std::uint64_t& look) {
        return _measure(cv, item, hash, look);
    });
    const BoxList& dirty = damage_.shape;
    // A change of colour alone ends here without a request; changed() still reports its boxes.
    if (dirty.empty()) return {};

    clips.clear();
    for (const PixelBox& b : dirty.boxes)
        clips.push_back(XRectangle{static_cast<short>(b.x1), static_cast<short>(b.y1),
                                    static_cast<unsigned short>(b.x2 - b.x1), static_cast<unsigned short>(b.y2 - b.y1)});
    const int n = static_cast<int>(clips.size());
    // Set after measuring, because _text() removes the clip of gc_ when it stores a new string.
    XSetClipRectangles(display_, gc_, 0, 0, clips.data(), n, Unsorted);
    XSetClipRectangles(display_, or_gc_, 0, 0, clips.data(), n, Unsorted);
    XSetForeground(display_, gc_, 0);
    XFillRectangles(display_, pixmap_, gc_, clips.data(), n);
    // Back to 1, or the items would be drawn as clear pixels.
    XSetForeground(display_, gc_, 1);
    // Unchanged items are redrawn as well where they meet a dirty box, since the fill has just
    // erased their pixels there; the clip keeps the rest of the mask untouched.
    damage_.each_meeting(cv, dirty, [&](const Item& item) { _draw(cv, item); });
    return dirty.bounds;
}

#endif
