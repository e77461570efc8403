/*
 * Takes a picture from present() or repaint() through _compose(), which lays the overlay on it and
 * scales it, to _commit(), which draws it into a free buffer and sends it. _commit() turns back
 * while one of its conditions fails, and fresh_ keeps the picture due for a later try from
 * update(), target() or a newer picture. frame_done() just records that the callback came;
 * update() acts on it after the events.
 */
#include "wayland/layer_presenter.h"

#ifdef HOP_HAVE_WAYLAND

#include <cairo.h>
#include <wayland-client.h>

#include <cstdint>

#include "render/scaled_canvas.h"
#include "stage/layout.h"

const wl_callback_listener LayerPresenter::FRAME_LISTENER = {.done = frame_done};

void LayerPresenter::frame_done(void* data, wl_callback* callback, std::uint32_t) {
    wl_callback_destroy(callback);
    auto& p = *static_cast<LayerPresenter*>(data);
    p.frame_ = nullptr;
    p.frame_came_ = true;
}

LayerPresenter::LayerPresenter(wl_shm* shm, int height) : shm_(shm), cairo_(1, height), height_(height) {}

LayerPresenter::~LayerPresenter() { release(); }

void LayerPresenter::release() {
    if (released_) return;
    released_ = true;
    // A callback left alive could still run frame_done() with a pointer to a destroyed presenter.
    if (frame_) wl_callback_destroy(frame_);
    frame_ = nullptr;
    surface_ = nullptr;
    buffers_.drop();
    cairo_.drop_fonts();
}

// New buffers when the stage's size or scale changed (or there are none yet).
void LayerPresenter::_layout(int width, int height, double s) {
    if (width == width_ && height == height_ && s == scale_ && !buffers_.empty()) return;
    width_ = width;
    height_ = height;
    if (s != scale_) {
        scale_ = s;
        cairo_.set_scale(s * 96.0 / 72.0, dash_at(s));
        // device_ was made at the old scale, or not at all if that was 1, so the picture is
        // composed again before it is drawn.
        if (!shown_.items.empty()) _compose();
    }
    if (width <= 0) return;  // the size comes with the surface's first configure
    cairo_.resize(device_px(width, s), device_px(height, s));
    buffers_.make(shm_, cairo_.width(), cairo_.height(), BUFFERS, PixelBox{0, 0, cairo_.width(), cairo_.height()});
    fresh_ = true;
}

void LayerPresenter::resize(int width, int height) { _layout(width, height, scale_); }

void LayerPresenter::set_scale(double s) { _layout(width_, height_, s); }

void LayerPresenter::target(wl_surface* surface) {
    surface_ = surface;
    _commit();
}

void LayerPresenter::hide() {
    if (hidden_) return;
    hidden_ = true;
    _forget_frames();  // an unmapped surface gets no more callbacks
}

void LayerPresenter::lost_surface() {
    surface_ = nullptr;
    _forget_frames();
    whole_ = true;
    fresh_ = !shown_.items.empty();  // the last picture goes to the next surface
}

void LayerPresenter::_forget_frames() {
    if (frame_) wl_callback_destroy(frame_);
    frame_ = nullptr;
    // With the callback destroyed nothing else would clear frame_pending_, and _commit() would
    // wait forever.
    frame_pending_ = frame_came_ = false;
    buffers_.release_all();
    cairo_.invalidate();
}

void LayerPresenter::show() {
    if (!hidden_) return;
    hidden_ = false;
    fresh_ = true;
}

void LayerPresenter::present(const Canvas& picture) {
    if (released_) return;
    shown_ = picture;
    _compose();
    _commit();
}

void LayerPresenter::repaint() {
    if (released_) return;
    _compose();
    _commit();
}

void LayerPresenter::_compose() {
    // The overlay goes on a copy, so repaint() can start again from the program's clean picture.
    latest_ = shown_;
    if (paint_over) paint_over(latest_);
    if (scale_ != 1.0) scale_canvas(latest_, scale_, device_);
    fresh_ = true;
}

void LayerPresenter::update() {
    if (frame_came_) {
        frame_came_ = false;
        frame_pending_ = false;
        // frame_pending_ has to be false by now, or this would turn back; a commit sets it again.
        _commit();
        // The program may have waited for this frame, or for a surface before it: it goes on.
        if (on_ready) on_ready();
    } else {
        _commit();
    }
}

void LayerPresenter::_commit() {
    if (released_ || hidden_ || frame_pending_ || !fresh_ || !surface_) return;
    ShmBuffers::Buffer* free = buffers_.free_buffer();
    if (!free) return;  // drawn once the compositor lets one go
    const Canvas& picture = _picture();
    const BoxList& changed = cairo_.changes(picture);
    // Goes to both buffers before the draw, which covers the free one's pending boxes. If frame 2
    // went into buffer B, its boxes stay pending in A, and frame 3 drawn into A repaints those of
    // both frames.
    buffers_.changed(changed);
    cairo_.draw(free->image, free->pending, picture);
    // Cairo may hold drawing back; the pixels must be in the shared memory before the compositor
    // reads them.
    cairo_surface_flush(free->image);
    free->pending.clear();
    wl_surface_attach(surface_, free->buffer, 0, 0);
    for (const PixelBox& box : changed.boxes)
        wl_surface_damage_buffer(surface_, box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
    if (whole_) wl_surface_damage_buffer(surface_, 0, 0, INT32_MAX, INT32_MAX);
    whole_ = false;
    // The request takes effect with the next commit, so it has to come before wl_surface_commit().
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &FRAME_LISTENER, this);
    frame_pending_ = true;
    free->busy = true;
    fresh_ = false;
    wl_surface_commit(surface_);
}

#endif
