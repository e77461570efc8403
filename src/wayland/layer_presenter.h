#pragma once
// The presenter of the layer surface: draws the display list with CairoPresenter into
// shared-memory buffers (ShmBuffers): never into one the compositor still holds, each redrawn
// only in the boxes changed since it was last drawn, the surface damaged only in the frame's
// changed boxes, and at most one commit per frame callback (a newer picture waits for the
// callback; a hidden stage gets none and costs no drawing). At a scale s (buffer px per stage px:
// an output's integer scale, or the fractional scale the compositor prefers) the buffers are the
// stage's size times s, rounded, and the picture is drawn at s (render/scaled_canvas.h).
//
// The stage tells it which surface it may draw on (none until the surface's configure is
// acknowledged, and none while unmapped) and at which scale, and paints over each picture what
// the stage itself shows (paint_over: the "X").

#ifdef HOP_HAVE_WAYLAND

#include <functional>

#include "app/presenter.h"
#include "stage/canvas.h"
#include "wayland/cairo_presenter.h"
#include "wayland/shm_buffers.h"

struct wl_shm;
struct wl_surface;
struct wl_callback;
struct wl_callback_listener;

class LayerPresenter : public Presenter {
public:
    static constexpr int BUFFERS = 2;

    // Painted over every picture, in stage px; set by the stage.
    std::function<void(Canvas&)> paint_over;

    LayerPresenter(wl_shm* shm, int height);
    ~LayerPresenter() override;
    LayerPresenter(const LayerPresenter&) = delete;
    LayerPresenter& operator=(const LayerPresenter&) = delete;

    void present(const Canvas& picture) override;
    void resize(int width, int height) override;
    void hide() override;
    void show() override;
    void raise() override {}
    void release() override;

    // A picture is already waiting to go out, for the compositor's next frame or for a surface:
    // a newer one would only replace it. on_ready is called whenever the compositor asks for the
    // next frame.
    bool waiting() const override { return fresh_ && (frame_pending_ || !surface_); }

    // The surface to draw on, with its configure acknowledged; null while it takes no buffer.
    void target(wl_surface* surface);
    // The surface it drew on is gone: no frame callback of it will come and its buffers are the
    // presenter's again. The next target gets the whole picture.
    void lost_surface();
    // Buffer px per stage px: 1, 2, ... or a fraction such as 1.25. Sizes given to resize() are
    // stage px (the surface's own).
    void set_scale(double s) override;
    // The last picture again with what paint_over paints now (the "X" in another look or place).
    void repaint();
    // After each batch of events: a frame callback that came lets the next picture go out (and
    // wakes the program if it waited), a buffer let go may take a picture that waited for one.
    void update();

private:
    static void frame_done(void* data, wl_callback* callback, std::uint32_t time);
    static const wl_callback_listener FRAME_LISTENER;

    void _layout(int width, int height, double s);
    void _compose();
    const Canvas& _picture() const { return scale_ == 1.0 ? latest_ : device_; }
    void _commit();
    // Forgets the frame callback asked for and takes the buffers back.
    void _forget_frames();

    wl_shm* shm_;
    wl_surface* surface_ = nullptr;
    CairoPresenter cairo_;
    ShmBuffers buffers_;
    Canvas shown_;                 // the program's last picture
    Canvas latest_;                // the picture to show next: shown_ with paint_over on top
    Canvas device_;                // latest_ at the scale, when it is not 1
    int width_ = 0, height_ = 0;   // stage px
    double scale_ = 1.0;           // buffer px per stage px, as last set
    wl_callback* frame_ = nullptr; // the frame callback asked for with the last commit
    bool frame_pending_ = false;   // a frame callback is pending: a new picture waits for it
    bool frame_came_ = false;      // the callback came, not yet handled by update()
    bool fresh_ = false;           // `latest_` is not yet committed
    bool whole_ = true;            // the next commit damages the whole surface (a new one)
    bool hidden_ = false;
    bool released_ = false;
};

#endif
