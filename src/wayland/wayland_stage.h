#pragma once
// The stage on a Wayland compositor with a layer shell: one layer surface on layer `top`,
// anchored to the bottom, left and right edges of the output the compositor picks, STRIP_HEIGHT
// high, exclusive zone 0 (it stands on the panels' zones and moves no window), no keyboard focus.
// Only its drawing shows (the picture is transparent elsewhere), and only the "X" box at its
// top-right takes clicks (the input region); every other click goes to what is beneath.
//
// LayerPresenter draws the display list with CairoPresenter into shared-memory buffers: never
// into one the compositor still holds, each redrawn only in the boxes changed since it was last
// drawn, the surface damaged only in the frame's changed boxes, and at most one commit per
// frame callback (a newer picture waits for the callback; a hidden stage gets none and costs
// no drawing). On an output scaled by 2 the buffers have twice the size and the buffer scale.
//
// The connection is served by Tcl's notifier: a file handler on its descriptor and an event
// source that dispatches what was read and flushes requests before Tcl waits. A lost connection
// ends the process with one line on standard error and status 1.

#ifdef HOP_HAVE_WAYLAND

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/presenter.h"
#include "app/stage_window.h"
#include "wayland/cairo_presenter.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_output;
struct wl_surface;
struct wl_buffer;
struct wl_callback;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

class WaylandStage;

class LayerPresenter : public Presenter {
public:
    static constexpr int BUFFERS = 2;

    explicit LayerPresenter(WaylandStage& stage);
    ~LayerPresenter() override;

    void present(const Canvas& picture) override;
    void resize(int width, int height) override;
    void hide() override;
    void show() override;
    void raise() override {}
    void release() override;

    // The compositor asks for the next frame (its frame callback came).
    void _frame_done();
    // Draws the latest picture when a frame may go out and a buffer is free.
    void _commit();
    void _released(wl_buffer* buffer);

    // A picture is already waiting to go out: a newer one would only replace it. on_ready is
    // called when the compositor asks for the next frame.
    bool waiting() const override { return frame_pending && fresh; }

    CairoPresenter cairo;
    Canvas latest;              // the picture to show next, with the "X" on top
    bool frame_pending = false; // a frame callback is pending: a new picture waits for it
    bool fresh = false;         // `latest` is not yet committed
    bool hover = false;         // the pointer is over the "X"
    int commits = 0;            // frames sent to the compositor
    int skipped = 0;            // pictures replaced by a newer one before they went out

private:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        void* data = nullptr;     // its pixels, within the mapping
        bool busy = false;        // held by the compositor until its release event
        BoxList pending;          // stage px changed since it was last drawn
        struct _cairo_surface* image = nullptr;
    };
    void _make_buffers();
    void _drop_buffers();

    WaylandStage& stage_;
    std::vector<Buffer> buffers_;
    void* mapping_ = nullptr;     // the shared memory of all buffers
    std::size_t mapping_size_ = 0;
    wl_callback* frame_ = nullptr;
    bool hidden_ = false;
    bool released_ = false;
};

class WaylandStage : public StageWindow {
public:
    // Connects to the compositor of WAYLAND_DISPLAY; null when there is none or it offers no
    // layer shell (the caller falls back to the X11 stage).
    static std::unique_ptr<WaylandStage> connect();
    ~WaylandStage() override;

    // Creates the layer surface and waits for its first size; false when the compositor closes
    // it at once. Then serves the connection through Tcl's notifier.
    bool open();

    int screen_width() const override { return width; }
    int screen_height() const override { return STRIP_HEIGHT_PX; }
    void place(const StagePlace& place) override;
    void withdraw() override;
    void show() override;
    void restack() override {}
    void make_click_through() override;
    Presenter& presenter() override { return *layer_presenter; }
    bool ended() const override { return ended_; }
    void close() override;
    void run() override;

    // The "X" box in stage px.
    int close_x() const;
    int close_y() const;

    static constexpr int STRIP_HEIGHT_PX = 150;

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    zwlr_layer_shell_v1* layer_shell = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    struct Output {
        wl_output* output = nullptr;
        std::uint32_t name = 0;
        int scale = 1;
    };
    std::vector<Output> outputs;
    std::vector<wl_output*> entered;  // outputs the surface is on
    int width = 0;                    // px, as the compositor configured it
    int scale = 1;                    // buffer px per surface px
    bool configured = false;
    std::unique_ptr<LayerPresenter> layer_presenter;

    void _update_scale();
    void _set_input_region();
    void _pointer_at(double x, double y);
    void _lost();  // the connection broke: one line, status 1

private:
    WaylandStage() = default;
    bool prepared_ = false;
    bool ended_ = false;
    bool serving_ = false;
    static void _setup(void* self, int flags);
    static void _check(void* self, int flags);
    static void _readable(void* self, int mask);
};

#endif
