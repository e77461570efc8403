#pragma once
// The stage on a Wayland compositor with a layer shell: one layer surface on layer `top`,
// anchored to the bottom, left and right edges of the output the compositor picks, STRIP_HEIGHT
// high, exclusive zone 0 (it stands on the panels' zones and moves no window), no keyboard focus.
// Only its drawing shows (the picture is transparent elsewhere), and only the "X" takes clicks
// (the input region), at the place the program gives; every other click goes to what is beneath.
//
// The pieces: the connection (wayland/connection.h) with its globals and Tcl's notifier, the
// presenter (wayland/layer_presenter.h) with its buffers and frame callbacks, and this surface.
// Listeners only record what the compositor said; the stage acts on it after each batch of
// events: acknowledges a configure, resizes the presenter, sets the input region, follows the
// pointer over the "X" and quits on a click there.
//
// The compositor closes the layer surface when its output goes: the stage makes a new one, and
// the show goes on where the compositor puts it, at that output's width and scale; with no output
// left it waits for one without a surface (surface_life.h). Only the "X", the quit shortcut or a
// lost connection end the program.
//
// The scale it draws at: where the compositor offers a fractional scale and a viewporter, the
// scale it prefers for the surface (in 120ths: 1.25, 1.5, ...), the buffers shown at the
// surface's size through a viewport; elsewhere the largest integer scale of the outputs the
// surface is on, as the surface's buffer scale. The show is laid out in surface px either way.

#ifdef HOP_HAVE_WAYLAND

#include <cstdint>
#include <memory>
#include <optional>

#include "app/close_button.h"
#include "app/stage_window.h"
#include "stage/layout.h"
#include "wayland/connection.h"
#include "wayland/layer_presenter.h"
#include "wayland/surface_life.h"

struct wl_surface;
struct wl_output;
struct wl_surface_listener;
struct zwlr_layer_surface_v1;
struct zwlr_layer_surface_v1_listener;
struct wp_fractional_scale_v1;
struct wp_fractional_scale_v1_listener;
struct wp_viewport;

class WaylandStage : public StageWindow {
public:
    // Connects to the compositor of WAYLAND_DISPLAY; null when there is none or it offers no
    // layer shell (the caller falls back to the X11 stage).
    static std::unique_ptr<WaylandStage> connect();
    ~WaylandStage() override;

    // Creates the layer surface and waits for its first size; false when the compositor closes
    // it at once. Then serves the connection through Tcl's notifier.
    bool open();
    // The connection, for what else the program takes from the compositor (the keyboard's layout).
    WaylandConnection& connection() { return *connection_; }

    // The width is the compositor's, from the surface's last configure.
    int screen_width() const override { return width_; }
    int screen_height() const override { return STRIP_HEIGHT; }
    void place(const StagePlace& place) override;
    void withdraw() override;
    void show() override;
    void restack() override {}
    void make_click_through() override;
    Presenter& presenter() override { return *presenter_; }
    bool ended() const override { return ended_; }
    void close() override;
    void run() override;

private:
    explicit WaylandStage(std::unique_ptr<WaylandConnection> connection);

    static void configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                          std::uint32_t height);
    static void closed(void* data, zwlr_layer_surface_v1* layer);
    static void entered(void* data, wl_surface* surface, wl_output* output);
    static void left(void* data, wl_surface* surface, wl_output* output);
    static void preferred_scale(void* data, wp_fractional_scale_v1* fractional, std::uint32_t scale);
    static const zwlr_layer_surface_v1_listener LAYER_LISTENER;
    static const wl_surface_listener SURFACE_LISTENER;
    static const wp_fractional_scale_v1_listener FRACTIONAL_LISTENER;

    // A new layer surface, configured by the compositor in a later batch of events.
    void _make_surface();
    // Destroys the layer surface and what belongs to it.
    void _drop_surface();
    void _update();
    bool _follow_pointer();
    void _set_input_region();

    std::unique_ptr<WaylandConnection> connection_;  // outlives the presenter and the surface
    std::unique_ptr<LayerPresenter> presenter_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;  // both or neither
    wp_viewport* viewport_ = nullptr;
    std::uint32_t preferred_scale_ = 0;  // the compositor's scale for the surface, in 120ths; 0 until said
    double scale_ = 0;  // the scale the surface and the presenter were given; 0: none yet
    std::optional<std::uint32_t> configure_serial_;  // a configure to acknowledge
    int configure_width_ = 0;                        // px, the width it asks for
    bool configured_ = false;    // the last configure is acknowledged: the surface takes buffers
    bool closed_ = false;        // the compositor closed the layer surface, not yet handled
    bool opened_ = false;        // the first surface was configured: a closed one is made again
    SurfaceLife life_;
    bool withdrawn_ = false;     // unmapped by withdraw() until show()
    int width_ = 0;              // px, as the compositor configured the surface
    std::optional<CloseButton> close_button_;  // the "X", from the program's place once given
    bool ended_ = false;
};

#endif
