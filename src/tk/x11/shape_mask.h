#pragma once
// A one-bit picture of the pixels that presenting a display list on Tk's canvas paints: set where
// an item paints, clear where the canvas background shows. It is drawn by the X server into a
// pixmap with the very requests Tk's canvas makes for each item (the same rounding of
// coordinates, line widths, caps, joins and dashes, Tk's spline for smooth lines, the same
// special cases for degenerate boxes), so it matches Tk's pixels exactly. Text is drawn once per
// string and size by Tk's own text layout into a scratch pixmap and read back: every pixel a
// glyph touches, anti-aliased edges included, is set; the result is kept and copied into place.
// The pixel rules are those of render/item_geometry.h.
//
// update() redraws only the boxes where the set of pixels the frame's items paint differs from
// the last frame's (FrameDamage's `shape`: colours do not matter), and answers in changed() the
// boxes where anything that shows differs, colours included. An unchanged frame costs a hash per
// item and no request.

#include "render/box_list.h"
#include "render/frame_damage.h"
#include "render/item_geometry.h"

#ifdef HOP_HAVE_XSHAPE

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stage/canvas.h"

struct Tcl_Interp;
struct Tk_Window_;
struct Tk_Font_;
struct _XDisplay;
struct _XGC;

class ShapeMask {
public:
    static constexpr std::size_t MAX_TEXTS = 128;  // strings kept drawn; all are dropped beyond this

    // `path` names the canvas widget whose drawing the mask follows; the mask is `width` by
    // `height` px. `font_family` is the family of every text item (see TkCanvas::font_family).
    ShapeMask(Tcl_Interp* interp, std::string_view path, int width, int height, std::string font_family);
    ~ShapeMask();
    ShapeMask(const ShapeMask&) = delete;
    ShapeMask& operator=(const ShapeMask&) = delete;

    // Brings the mask up to date with `cv`; answers the box that was redrawn (empty: the mask is
    // unchanged). Requests are queued on Tk's display connection, not flushed.
    PixelBox update(const Canvas& cv);

    // Device px per logical px: update() draws the list at this scale (render/scaled_canvas.h),
    // its text at Tk's px per point, which the stage sets first. A new scale lets go of the kept
    // text and fonts and redraws the whole mask; the size stays width x height device px.
    void set_scale(double scale);
    double scale() const { return scale_; }

    // Forgets the last frame: the next update() redraws the whole mask.
    void invalidate() { damage_.invalidate(); }

    // Boxes of the items whose look changed in the last update(), colours included: where Tk's
    // canvas repaints, though the mask may be the same there. The box update() answers lies within.
    const BoxList& changed() const { return damage_.looks; }

    // Lets go of the held fonts and the server's pixmaps; call it before "." is destroyed.
    // update() then does nothing.
    void release();

    unsigned long pixmap() const { return pixmap_; }  // the mask: depth 1, width() x height() px; 0: none
    int width() const { return width_; }
    int height() const { return height_; }

private:
    struct Text {
        unsigned long bits = 0;  // depth-1 pixmap of the set pixels' bounding box, or 0 when none
        int dx = 0, dy = 0;      // its top-left corner from the point Tk draws the layout at
        int w = 0, h = 0;        // its size, px
        int layout_w = 0, layout_h = 0;  // size of Tk's text layout, for the anchor
    };
    bool _geometry(const Canvas& cv, const Item& item, Text*& text);
    PixelBox _measure(const Canvas& cv, const Item& item, std::uint64_t& hash, std::uint64_t& look);
    void _draw(const Canvas& cv, const Item& item);
    Text* _text(int size, std::string_view text);
    Tk_Font_* _font(int size);
    void _drop_texts();

    int width_;                // px
    int height_;               // px
    unsigned long pixmap_ = 0;
    Tcl_Interp* interp_ = nullptr;
    Tk_Window_* tkwin_ = nullptr;
    _XDisplay* display_ = nullptr;
    _XGC* gc_ = nullptr;       // draws into the mask: foreground 1
    _XGC* or_gc_ = nullptr;    // copies kept text into the mask, or-ing
    std::string family_;
    bool released_ = false;
    double scale_ = 1.0;
    Canvas device_;                                 // the list at scale_, reused

    std::unordered_map<int, Tk_Font_*> fonts_;      // held for the whole run, by size in points
    std::unordered_map<std::string, Text> texts_;   // by size and string
    std::string text_key_;                          // reused key

    FrameDamage damage_;                            // this frame's items against the last frame's
};

#endif
