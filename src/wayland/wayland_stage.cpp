#include "wayland/wayland_stage.h"

#ifdef HOP_HAVE_WAYLAND

#include <tcl.h>
#include <wayland-client.h>

#include <algorithm>

// The protocol names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace
#include "fractional-scale-v1-client.h"
#include "viewporter-client.h"

namespace {

WaylandStage& stage_of(void* data) { return *static_cast<WaylandStage*>(data); }

}  // namespace

// ---- Listeners: what the compositor says of the surface, kept for _update() ------------------

const zwlr_layer_surface_v1_listener WaylandStage::LAYER_LISTENER = {.configure = configure, .closed = closed};
const wl_surface_listener WaylandStage::SURFACE_LISTENER = {.enter = entered, .leave = left};
const wp_fractional_scale_v1_listener WaylandStage::FRACTIONAL_LISTENER = {.preferred_scale = preferred_scale};

void WaylandStage::configure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                             std::uint32_t) {
    WaylandStage& stage = stage_of(data);
    stage.configure_serial_ = serial;
    stage.configure_width_ = static_cast<int>(width);
}

void WaylandStage::closed(void* data, zwlr_layer_surface_v1*) { stage_of(data).closed_ = true; }

void WaylandStage::entered(void* data, wl_surface*, wl_output* output) {
    stage_of(data).connection_->stage_on(output, true);
}

void WaylandStage::left(void* data, wl_surface*, wl_output* output) {
    stage_of(data).connection_->stage_on(output, false);
}

void WaylandStage::preferred_scale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    stage_of(data).preferred_scale_ = scale;
}

// ---- The stage ---------------------------------------------------------------------------------

std::unique_ptr<WaylandStage> WaylandStage::connect() {
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::connect();
    if (!connection) return nullptr;
    return std::unique_ptr<WaylandStage>(new WaylandStage(std::move(connection)));
}

WaylandStage::WaylandStage(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)),
      presenter_(std::make_unique<LayerPresenter>(connection_->shm(), STRIP_HEIGHT)) {
    presenter_->paint_over = [this](Canvas& cv) {
        if (close_button_) close_button_->paint(cv);
    };
    connection_->on_events = [this] { _update(); };
}

WaylandStage::~WaylandStage() {
    close();
    connection_->on_events = nullptr;
    presenter_.reset();  // its buffers and callbacks go before the connection does
}

bool WaylandStage::open() {
    _make_surface();
    while (!configured_ && !ended_) connection_->dispatch();
    if (ended_) return false;
    opened_ = true;
    connection_->serve();
    return true;
}

void WaylandStage::_make_surface() {
    life_.made(connection_->output_changes());
    surface_ = wl_compositor_create_surface(connection_->compositor());
    wl_surface_add_listener(surface_, &SURFACE_LISTENER, this);
    if (connection_->fractional_scale()) {
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(connection_->fractional_scale(), surface_);
        wp_fractional_scale_v1_add_listener(fractional_, &FRACTIONAL_LISTENER, this);
        viewport_ = wp_viewporter_get_viewport(connection_->viewporter(), surface_);
    }
    layer_ = zwlr_layer_shell_v1_get_layer_surface(connection_->layer_shell(), surface_, nullptr,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_TOP, "hoplarkette");
    zwlr_layer_surface_v1_add_listener(layer_, &LAYER_LISTENER, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer_, 0, STRIP_HEIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
    _set_input_region();
    wl_surface_commit(surface_);
}

void WaylandStage::_drop_surface() {
    if (viewport_) wp_viewport_destroy(viewport_);
    if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    viewport_ = nullptr;
    fractional_ = nullptr;
    layer_ = nullptr;
    surface_ = nullptr;
    configure_serial_.reset();
    configured_ = false;
    preferred_scale_ = 0;
    scale_ = 0;  // the next surface is told its buffer scale afresh
    connection_->stage_gone();
}

// What the last batch of events asks for, in the order the surface needs it: a configure is
// acknowledged before the commit of the buffer that answers it, and a new scale reaches the
// presenter before it draws.
void WaylandStage::_update() {
    if (closed_) {
        closed_ = false;
        if (!opened_) {
            close();  // closed at once: nothing to show
            return;
        }
        life_.closed();
        presenter_->lost_surface();
        _drop_surface();
    }
    if (ended_) return;
    if (life_.due(connection_->has_output(), connection_->output_changes())) _make_surface();
    if (!surface_) {  // no output: nothing to draw on until one comes
        connection_->take_press();  // a click while there is no surface is dropped
        return;
    }
    // Buffers of 1/2 to 4 times the surface's px, as with the outputs' integer scales.
    const double scale = preferred_scale_ ? std::clamp(preferred_scale_ / 120.0, 0.5, 4.0) : connection_->scale();
    if (scale != scale_) {
        scale_ = scale;
        if (!viewport_) wl_surface_set_buffer_scale(surface_, static_cast<int>(scale));
        presenter_->set_scale(scale);
    }
    if (configure_serial_) {
        zwlr_layer_surface_v1_ack_configure(layer_, *configure_serial_);
        configure_serial_.reset();
        width_ = std::max(configure_width_, CLOSE_SIZE + 8);
        configured_ = true;
        life_.configured();
        if (viewport_) wp_viewport_set_destination(viewport_, width_, STRIP_HEIGHT);
        presenter_->resize(width_, STRIP_HEIGHT);
        _set_input_region();
        presenter_->target(surface_);
    }
    const auto press = connection_->take_press();
    if (close_button_) {
        if (_follow_pointer()) presenter_->repaint();
        if (press && close_button_->hit(press->x, press->y) && on_quit) {
            on_quit();
            return;
        }
    }
    presenter_->update();
}

// Whether the "X" changed its look for where the pointer is now.
bool WaylandStage::_follow_pointer() {
    const auto& at = connection_->pointer();
    return close_button_->follow(at.has_value(), at ? at->x : 0, at ? at->y : 0);
}

void WaylandStage::_set_input_region() {
    if (!surface_) return;
    wl_region* region = wl_compositor_create_region(connection_->compositor());
    if (configured_ && close_button_)
        wl_region_add(region, close_button_->x, close_button_->y, CloseButton::SIZE, CloseButton::SIZE);
    wl_surface_set_input_region(surface_, region);
    wl_region_destroy(region);
}

void WaylandStage::place(const StagePlace& place) {
    // The compositor places the surface and gives its width (configure); the "X" goes where the
    // program says within it.
    close_button_ = CloseButton::in_stage(place);
    _follow_pointer();
    _set_input_region();
    presenter_->repaint();
}

void WaylandStage::withdraw() {
    if (withdrawn_) return;
    withdrawn_ = true;
    presenter_->target(nullptr);
    configured_ = false;
    if (!surface_) return;
    wl_surface_attach(surface_, nullptr, 0, 0);  // unmapped
    wl_surface_commit(surface_);
}

void WaylandStage::show() {
    if (!withdrawn_) return;
    withdrawn_ = false;
    // An unmapped layer surface maps again as at first: a commit without a buffer, then the
    // compositor's configure, after which the presenter draws.
    presenter_->target(nullptr);
    if (surface_) wl_surface_commit(surface_);
}

void WaylandStage::make_click_through() { _set_input_region(); }

void WaylandStage::close() {
    if (ended_) return;
    ended_ = true;
    presenter_->release();
    _drop_surface();
}

void WaylandStage::run() {
    while (!ended_) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

#endif
