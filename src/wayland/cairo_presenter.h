#pragma once
// Draws a display list (Canvas) into a 32-bit ARGB image as Tk's canvas draws it on X11: Tk's
// pixel rules (render/item_geometry.h: geometry, caps, joins, dashes, degenerate polygons), lines
// and shapes without anti-aliasing as the X server draws them. Plain lines, dashed lines, ovals
// and rectangles, most of a frame's items, go straight into the pixels (render/raster.h);
// polygons and text are drawn with cairo: text in the face fontconfig matches for FONT_FAMILY
// (render/font_face.h) in bold at the size in points times `px_per_point`, anti-aliased as Xft
// draws it, placed at Tk's anchor from the face's whole-pixel ascent, descent and advances. Where
// no item paints, the image is transparent.
//
// changes() compares a frame with the last one and answers the boxes whose look differs
// (FrameDamage's `looks`); draw() redraws given boxes of an image: cleared, then every item that
// meets them, in list order. A caller with several images (buffers) keeps for each the boxes
// changed since it was last drawn.
//
// It draws in image px: on a scaled output it is given the display list at the output's scale
// (render/scaled_canvas.h), with px_per_point and the dash pattern at that scale too.

#ifdef HOP_HAVE_WAYLAND

#include <string>
#include <unordered_map>
#include <vector>

#include "render/box_list.h"
#include "stage/canvas.h"
#include "render/frame_damage.h"
#include "render/item_geometry.h"
#include "render/raster.h"
#include "render/scaled_canvas.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

class CairoPresenter {
public:
    CairoPresenter(int width, int height);
    ~CairoPresenter();
    CairoPresenter(const CairoPresenter&) = delete;
    CairoPresenter& operator=(const CairoPresenter&) = delete;

    // The boxes (clipped to the image) where `cv` looks otherwise than the last frame given here;
    // the whole image for the first frame and after invalidate().
    const BoxList& changes(const Canvas& cv);
    void invalidate() { damage_.invalidate(); }

    // Redraws `boxes` of `image`, an ARGB32 image surface of width x height px, with the items of
    // `cv` (the frame last given to changes()).
    void draw(cairo_surface_t* image, const BoxList& boxes, const Canvas& cv);

    // Lets go of the fonts: they are made again at the next text drawn.
    void drop_fonts();

    // The image is now `width` x `height` px (at least 1 each); the next frame is drawn whole.
    void resize(int width, int height);
    // Text at `px_per_point` image px per point (Tk's `tk scaling`), dashed lines in `dash`
    // (image px): the scale of the list the next frames are given. The next frame is drawn whole.
    void set_scale(double px_per_point, DashPattern dash);

    int width() const { return width_; }    // image px
    int height() const { return height_; }
    // The family fontconfig matched, once text was drawn.
    const std::string& font_family() const { return font_family_; }

private:
    struct Face {
        cairo_scaled_font_t* font = nullptr;  // null when no face was found
        int ascent = 0, descent = 0;          // whole px
    };
    Face& _face(int points);
    int _text_width(Face& face, std::string_view text);
    bool _geometry(const Canvas& cv, const Item& item);
    PixelBox _measure(const Canvas& cv, const Item& item, std::uint64_t& hash, std::uint64_t& look);
    void _draw(cairo_t* cr, const Canvas& cv, const Item& item);
    bool _raster(const Item& item, const ItemPaint& paint);

    double px_per_point_ = 96.0 / 72.0;  // text size: image px per point
    DashPattern dash_ = dash_at(1.0);    // a dashed line's pattern, image px
    int width_ = 0;                      // image px
    int height_ = 0;
    std::string font_family_;
    FrameDamage damage_;
    std::vector<PixelPoint> points_;              // the current item's geometry
    std::string text_;                            // the current text item's string, terminated
    std::unordered_map<int, Face> faces_;         // by points
    std::unordered_map<std::string, int> widths_; // text widths, by size and string
    std::string width_key_;
    cairo_surface_t* scratch_ = nullptr;          // drawn a little beyond the boxes, copied out box by box
    BoxList grown_;                               // the boxes to redraw, grown by the clip's margin
    Raster raster_;                               // on the scratch image, clipped to the box being redrawn
    std::vector<Raster::Point> line_;             // the current line's points, image px
};

#endif
