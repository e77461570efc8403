#include "wayland/wayland_stage.h"

#ifdef HOP_HAVE_WAYLAND

#include <cairo.h>
#include <poll.h>
#include <sys/mman.h>
#include <tcl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/placement.h"
#include "stage/palette.h"
#include "wayland/listeners.h"
// The protocol names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client.h"
#undef namespace

namespace {

constexpr std::uint32_t BUTTON_LEFT = 0x110;  // the kernel's BTN_LEFT
constexpr Colour CLOSE_BG = "#8B0000";
constexpr Colour CLOSE_HOVER = "#CC3333";
constexpr Colour CLOSE_FG = "#FFD700";
constexpr int CLOSE_FONT = 10;  // points, bold

// ---- Listeners: each forwards to the stage or its presenter --------------------------------

WaylandStage& stage_of(void* data) { return *static_cast<WaylandStage*>(data); }

const wl_output_listener OUTPUT_LISTENER = {
    .geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                   int32_t) {},
    .mode = [](void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {},
    .done = [](void*, wl_output*) {},
    .scale =
        [](void* data, wl_output* output, int32_t factor) {
            WaylandStage& stage = stage_of(data);
            for (auto& o : stage.outputs)
                if (o.output == output) o.scale = std::clamp(factor, 1, 4);
            stage._update_scale();
        },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const wl_pointer_listener POINTER_LISTENER = pointer_listener(
    [](void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
        stage_of(data)._pointer_at(wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    [](void* data, wl_pointer*, uint32_t, wl_surface*) { stage_of(data)._pointer_at(-1, -1); },
    [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
        stage_of(data)._pointer_at(wl_fixed_to_double(x), wl_fixed_to_double(y));
    },
    [](void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
        WaylandStage& stage = stage_of(data);
        if (button == BUTTON_LEFT && state == WL_POINTER_BUTTON_STATE_PRESSED && stage.layer_presenter &&
            stage.layer_presenter->hover && stage.on_quit)
            stage.on_quit();
    });

// The pointer comes and goes with the seat's devices.
const wl_seat_listener SEAT_LISTENER = seat_listener([](void* data, wl_seat* seat, uint32_t caps) {
    WaylandStage& stage = stage_of(data);
    const bool has = caps & WL_SEAT_CAPABILITY_POINTER;
    if (has && !stage.pointer) {
        stage.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(stage.pointer, &POINTER_LISTENER, data);
    } else if (!has && stage.pointer) {
        wl_pointer_destroy(stage.pointer);
        stage.pointer = nullptr;
    }
});

const wl_registry_listener REGISTRY_LISTENER = {
    .global =
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
            WaylandStage& stage = stage_of(data);
            const std::string_view what = interface;
            if (what == wl_compositor_interface.name) {
                stage.compositor = static_cast<wl_compositor*>(
                    wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
            } else if (what == wl_shm_interface.name) {
                stage.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            } else if (what == zwlr_layer_shell_v1_interface.name) {
                stage.layer_shell = static_cast<zwlr_layer_shell_v1*>(
                    wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
            } else if (what == wl_seat_interface.name && !stage.seat) {
                stage.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                wl_seat_add_listener(stage.seat, &SEAT_LISTENER, data);
            } else if (what == wl_output_interface.name) {
                auto* output =
                    static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
                stage.outputs.push_back({output, name, 1});
                wl_output_add_listener(output, &OUTPUT_LISTENER, data);
            }
        },
    .global_remove =
        [](void* data, wl_registry*, uint32_t name) {
            WaylandStage& stage = stage_of(data);
            auto it = std::find_if(stage.outputs.begin(), stage.outputs.end(),
                                   [&](const WaylandStage::Output& o) { return o.name == name; });
            if (it == stage.outputs.end()) return;
            std::erase(stage.entered, it->output);
            wl_output_destroy(it->output);
            stage.outputs.erase(it);
            stage._update_scale();
        },
};

const wl_surface_listener SURFACE_LISTENER = {
    .enter =
        [](void* data, wl_surface*, wl_output* output) {
            stage_of(data).entered.push_back(output);
            stage_of(data)._update_scale();
        },
    .leave =
        [](void* data, wl_surface*, wl_output* output) {
            std::erase(stage_of(data).entered, output);
            stage_of(data)._update_scale();
        },
};

const zwlr_layer_surface_v1_listener LAYER_LISTENER = {
    .configure =
        [](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t w, uint32_t) {
            WaylandStage& stage = stage_of(data);
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            const int width = std::max(static_cast<int>(w), CLOSE_SIZE + 8);
            stage.width = width;
            stage.configured = true;
            stage.layer_presenter->resize(width, WaylandStage::STRIP_HEIGHT_PX);
            stage._set_input_region();
            stage.layer_presenter->_commit();
        },
    .closed = [](void* data, zwlr_layer_surface_v1*) { stage_of(data).close(); },
};

const wl_callback_listener FRAME_LISTENER = {
    .done =
        [](void* data, wl_callback* callback, uint32_t) {
            wl_callback_destroy(callback);
            static_cast<LayerPresenter*>(data)->_frame_done();
        },
};

const wl_buffer_listener BUFFER_LISTENER = {
    .release = [](void* data, wl_buffer* buffer) { static_cast<LayerPresenter*>(data)->_released(buffer); },
};

}  // namespace

// ---- LayerPresenter ----------------------------------------------------------------------------

LayerPresenter::LayerPresenter(WaylandStage& stage) : cairo(1, WaylandStage::STRIP_HEIGHT_PX), stage_(stage) {}

LayerPresenter::~LayerPresenter() { release(); }

void LayerPresenter::release() {
    if (released_) return;
    released_ = true;
    if (frame_) wl_callback_destroy(frame_);
    frame_ = nullptr;
    _drop_buffers();
    cairo.drop_fonts();
}

void LayerPresenter::_drop_buffers() {
    for (Buffer& b : buffers_) {
        if (b.image) cairo_surface_destroy(b.image);
        if (b.buffer) wl_buffer_destroy(b.buffer);
    }
    buffers_.clear();
    if (mapping_) munmap(mapping_, mapping_size_);
    mapping_ = nullptr;
}

void LayerPresenter::_make_buffers() {
    _drop_buffers();
    const int s = stage_.scale, w = cairo.width * s, h = cairo.height * s;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
    const int fd = memfd_create("hoplarkette-stage", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size * BUFFERS)) != 0) {
        if (fd >= 0) ::close(fd);
        return;
    }
    // One mapping for all buffers: offsets into a mapping need no page alignment.
    void* all = mmap(nullptr, size * BUFFERS, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (all == MAP_FAILED) {
        ::close(fd);
        return;
    }
    mapping_ = all;
    mapping_size_ = size * BUFFERS;
    wl_shm_pool* pool = wl_shm_create_pool(stage_.shm, fd, static_cast<int32_t>(size * BUFFERS));
    for (int i = 0; i < BUFFERS; ++i) {
        Buffer b;
        b.data = static_cast<unsigned char*>(all) + size * static_cast<std::size_t>(i);
        b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(size * i), w, h, stride, WL_SHM_FORMAT_ARGB8888);
        wl_buffer_add_listener(b.buffer, &BUFFER_LISTENER, this);
        b.image = cairo_image_surface_create_for_data(static_cast<unsigned char*>(b.data), CAIRO_FORMAT_ARGB32, w, h,
                                                      stride);
        b.pending.add(PixelBox{0, 0, cairo.width, cairo.height});
        buffers_.push_back(std::move(b));
    }
    wl_shm_pool_destroy(pool);
    ::close(fd);
}

void LayerPresenter::resize(int width, int height) {
    if (width == cairo.width && height == cairo.height && stage_.scale == cairo.scale && !buffers_.empty()) return;
    cairo.width = width;
    cairo.height = height;
    if (cairo.scale != stage_.scale) cairo.drop_fonts();
    cairo.scale = stage_.scale;
    cairo.invalidate();
    _make_buffers();
    fresh = true;
}

void LayerPresenter::hide() {
    if (hidden_) return;
    hidden_ = true;
    if (frame_) wl_callback_destroy(frame_);  // an unmapped surface gets no more callbacks
    frame_ = nullptr;
    frame_pending = false;
    if (stage_.surface) {
        wl_surface_attach(stage_.surface, nullptr, 0, 0);
        wl_surface_commit(stage_.surface);
    }
    for (Buffer& b : buffers_) b.busy = false;
    cairo.invalidate();
}

void LayerPresenter::show() {
    if (!hidden_) return;
    hidden_ = false;
    fresh = true;
    // An unmapped layer surface maps again as at first: a commit without a buffer, then the
    // compositor's configure, which draws.
    stage_.configured = false;
    if (stage_.surface) wl_surface_commit(stage_.surface);
}

void LayerPresenter::present(const Canvas& picture) {
    if (released_) return;
    if (fresh) ++skipped;
    latest = picture;
    // The "X" on top: the box and its letter as the Tk button shows them.
    const int x = stage_.close_x(), y = stage_.close_y();
    latest.rectangle(x, y, x + CLOSE_SIZE, y + CLOSE_SIZE, {.fill = hover ? CLOSE_HOVER : CLOSE_BG, .outline = ""});
    latest.text(x + CLOSE_SIZE / 2.0, y + CLOSE_SIZE / 2.0, "X", {.fill = CLOSE_FG, .font_size = CLOSE_FONT});
    fresh = true;
    _commit();
}

void LayerPresenter::_frame_done() {
    frame_ = nullptr;
    const bool was_waiting = waiting();
    frame_pending = false;
    _commit();
    if (was_waiting && on_ready) on_ready();
}

void LayerPresenter::_released(wl_buffer* buffer) {
    for (Buffer& b : buffers_)
        if (b.buffer == buffer) b.busy = false;
    _commit();
}

void LayerPresenter::_commit() {
    if (released_ || hidden_ || frame_pending || !fresh || !stage_.configured || !stage_.surface) return;
    auto free = std::find_if(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return !b.busy; });
    if (free == buffers_.end()) return;  // drawn once the compositor lets one go
    const BoxList& changed = cairo.changes(latest);
    for (Buffer& b : buffers_) b.pending.add(changed);
    cairo.draw(free->image, free->pending, latest);
    cairo_surface_flush(free->image);
    free->pending.clear();
    wl_surface_attach(stage_.surface, free->buffer, 0, 0);
    for (const PixelBox& box : changed.boxes)
        wl_surface_damage_buffer(stage_.surface, box.x1 * cairo.scale, box.y1 * cairo.scale,
                                 (box.x2 - box.x1) * cairo.scale, (box.y2 - box.y1) * cairo.scale);
    if (commits == 0) wl_surface_damage_buffer(stage_.surface, 0, 0, INT32_MAX, INT32_MAX);
    frame_ = wl_surface_frame(stage_.surface);
    wl_callback_add_listener(frame_, &FRAME_LISTENER, this);
    frame_pending = true;
    free->busy = true;
    fresh = false;
    wl_surface_commit(stage_.surface);
    ++commits;
}

// ---- WaylandStage ------------------------------------------------------------------------------

std::unique_ptr<WaylandStage> WaylandStage::connect() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return nullptr;
    // A display named relative to a runtime directory that is not set cannot be reached, and
    // the client library would say so on standard error: the X11 stage takes over quietly.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && (!runtime || !*runtime)) return nullptr;
    std::unique_ptr<WaylandStage> stage(new WaylandStage());
    stage->display = wl_display_connect(nullptr);
    if (!stage->display) return nullptr;
    stage->registry = wl_display_get_registry(stage->display);
    wl_registry_add_listener(stage->registry, &REGISTRY_LISTENER, stage.get());
    // The globals, then what the bound ones announce at once (the outputs' scales, the seat).
    if (wl_display_roundtrip(stage->display) < 0 || wl_display_roundtrip(stage->display) < 0) return nullptr;
    if (!stage->compositor || !stage->shm || !stage->layer_shell) return nullptr;
    stage->layer_presenter = std::make_unique<LayerPresenter>(*stage);
    return stage;
}

WaylandStage::~WaylandStage() {
    close();
    if (!display) return;
    if (serving_) {
        Tcl_DeleteFileHandler(wl_display_get_fd(display));
        Tcl_DeleteEventSource(_setup, _check, this);
    }
    if (prepared_) wl_display_cancel_read(display);
    if (pointer) wl_pointer_destroy(pointer);
    if (seat) wl_seat_destroy(seat);
    for (auto& o : outputs) wl_output_destroy(o.output);
    if (layer_shell) zwlr_layer_shell_v1_destroy(layer_shell);
    if (shm) wl_shm_destroy(shm);
    if (compositor) wl_compositor_destroy(compositor);
    if (registry) wl_registry_destroy(registry);
    wl_display_flush(display);
    wl_display_disconnect(display);
}

bool WaylandStage::open() {
    surface = wl_compositor_create_surface(compositor);
    wl_surface_add_listener(surface, &SURFACE_LISTENER, this);
    layer = zwlr_layer_shell_v1_get_layer_surface(layer_shell, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_TOP,
                                                  "hoplarkette");
    zwlr_layer_surface_v1_add_listener(layer, &LAYER_LISTENER, this);
    zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer, 0, STRIP_HEIGHT_PX);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, 0);
    _set_input_region();
    wl_surface_commit(surface);
    while (!configured && !ended_)
        if (wl_display_dispatch(display) < 0) _lost();
    if (ended_) return false;
    Tcl_CreateEventSource(_setup, _check, this);
    Tcl_CreateFileHandler(wl_display_get_fd(display), TCL_READABLE, _readable, this);
    serving_ = true;
    return true;
}

int WaylandStage::close_x() const {
    return place_stage(width, STRIP_HEIGHT_PX, Desktop{{0, 0, width, STRIP_HEIGHT_PX}, {0, 0, width, STRIP_HEIGHT_PX}}).close_x;
}

int WaylandStage::close_y() const {
    return place_stage(width, STRIP_HEIGHT_PX, Desktop{{0, 0, width, STRIP_HEIGHT_PX}, {0, 0, width, STRIP_HEIGHT_PX}}).close_y;
}

void WaylandStage::_set_input_region() {
    if (!surface) return;
    wl_region* region = wl_compositor_create_region(compositor);
    if (configured) wl_region_add(region, close_x(), close_y(), CLOSE_SIZE, CLOSE_SIZE);
    wl_surface_set_input_region(surface, region);
    wl_region_destroy(region);
}

void WaylandStage::_update_scale() {
    int s = 1;
    for (const Output& o : outputs)
        if (std::find(entered.begin(), entered.end(), o.output) != entered.end()) s = std::max(s, o.scale);
    if (s == scale) return;
    scale = s;
    if (!surface) return;
    wl_surface_set_buffer_scale(surface, scale);
    if (configured) {
        layer_presenter->resize(width, STRIP_HEIGHT_PX);
        layer_presenter->_commit();
    }
}

void WaylandStage::_pointer_at(double x, double y) {
    const bool over = x >= close_x() && x < close_x() + CLOSE_SIZE && y >= close_y() && y < close_y() + CLOSE_SIZE;
    if (!layer_presenter || over == layer_presenter->hover) return;
    layer_presenter->hover = over;
    if (!layer_presenter->latest.items.empty()) {
        // The last picture again with the "X" in its new colour.
        Canvas& cv = layer_presenter->latest;
        cv.items.back().style.fill = CLOSE_FG;
        cv.items[cv.items.size() - 2].style.fill = over ? CLOSE_HOVER : CLOSE_BG;
        layer_presenter->fresh = true;
        layer_presenter->_commit();
    }
}

void WaylandStage::place(const StagePlace&) {
    // The compositor places the layer surface; only its width follows the output (configure).
}

void WaylandStage::withdraw() { layer_presenter->hide(); }

void WaylandStage::show() { layer_presenter->show(); }

void WaylandStage::make_click_through() { _set_input_region(); }

void WaylandStage::close() {
    if (ended_) return;
    ended_ = true;
    if (layer_presenter) layer_presenter->release();
    if (layer) zwlr_layer_surface_v1_destroy(layer);
    if (surface) wl_surface_destroy(surface);
    layer = nullptr;
    surface = nullptr;
}

void WaylandStage::run() {
    while (!ended_) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void WaylandStage::_lost() {
    static const char line[] = "hoplarkette: lost the connection to the Wayland compositor\n";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line, sizeof line - 1);
    _exit(1);
}

// Before Tcl waits: everything already read is dispatched, the read is announced and the
// requests go out.
void WaylandStage::_setup(void* self, int) {
    auto& stage = *static_cast<WaylandStage*>(self);
    if (!stage.prepared_) {
        while (wl_display_prepare_read(stage.display) != 0)
            if (wl_display_dispatch_pending(stage.display) < 0) stage._lost();
        stage.prepared_ = true;
    }
    if (wl_display_flush(stage.display) < 0 && errno != EAGAIN) stage._lost();
}

// After Tcl waited: reads what arrived (or gives up the announced read) and dispatches it.
void WaylandStage::_check(void* self, int) {
    auto& stage = *static_cast<WaylandStage*>(self);
    if (stage.prepared_) {
        stage.prepared_ = false;
        pollfd p{wl_display_get_fd(stage.display), POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            if (wl_display_read_events(stage.display) < 0) stage._lost();
        } else {
            wl_display_cancel_read(stage.display);
        }
    }
    if (wl_display_dispatch_pending(stage.display) < 0) stage._lost();
}

// The descriptor woke Tcl's wait; the reading is done by _check.
void WaylandStage::_readable(void* self, int) {
    auto& stage = *static_cast<WaylandStage*>(self);
    if (!stage.prepared_ && wl_display_dispatch_pending(stage.display) < 0) stage._lost();
}

#endif
