#pragma once
// The connection to a Wayland compositor: the globals the stage binds (compositor, shared
// memory, layer shell, the first seat with its pointer and keyboard, the outputs and their
// scales, and where offered the fractional scale manager and the viewporter), served by
// Tcl's notifier once serve() is called: a file handler on the connection's descriptor and an
// event source that dispatches what was read and flushes requests before Tcl waits.
//
// The listeners only record what the compositor said (the pointer's position, a press, an
// output's scale); on_events is called after each batch of dispatched events, outside the
// protocol library's dispatch, and acts on it. The keyboard's layout is the exception: its key
// labelled Q goes to its follower at once, which touches nothing of the connection. A lost
// connection ends the process with one line on standard error and status 1.

#ifdef HOP_HAVE_WAYLAND

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_pointer;
struct wl_pointer_listener;
struct wl_surface;
struct wl_keyboard;
struct wl_output;
struct zwlr_layer_shell_v1;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct wl_registry_listener;
struct wl_seat_listener;
struct wl_keyboard_listener;
struct wl_output_listener;

class WaylandConnection {
public:
    struct Point {
        double x = 0, y = 0;  // surface px
    };

    // Where the pointer is over the stage's surface; nothing while it is elsewhere.
    const std::optional<Point>& pointer() const { return pointer_at_; }
    // Where the left button was last pressed over the surface since the last take; nothing
    // when it was not.
    std::optional<Point> take_press() { return std::exchange(press_, std::nullopt); }

    // Called after each batch of events, once the protocol library has dispatched them.
    std::function<void()> on_events;

    // Connects to the compositor of WAYLAND_DISPLAY; null when there is none or it offers no
    // layer shell (nothing is printed either way).
    static std::unique_ptr<WaylandConnection> connect();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    zwlr_layer_shell_v1* layer_shell() const { return layer_shell_; }
    // Null unless the compositor offers both: a fractional scale needs the two together.
    wp_fractional_scale_manager_v1* fractional_scale() const { return viewporter_ ? fractional_scale_ : nullptr; }
    wp_viewporter* viewporter() const { return fractional_scale_ ? viewporter_ : nullptr; }

    // The stage's surface entered (`on`) or left an output.
    void stage_on(wl_output* output, bool on);
    // The stage's surface is gone: it is on no output.
    void stage_gone();
    // Whether the compositor announces an output now.
    bool has_output() const { return !outputs_.empty(); }
    // Grows by one whenever an output comes or goes.
    std::uint32_t output_changes() const { return output_changes_; }
    // Buffer px per surface px: the largest scale of the outputs the stage is on, 1 on none.
    int scale() const;

    // `to` is given the kernel code of the key labelled Q on the seat keyboard's layout (the
    // compositor sends it on binding, focus or not): now when it is known, then with every new
    // layout; 16, the US Q's place, for a layout without q. Never called while no keymap came.
    void follow_quit_key(std::function<void(int code)> to);

    // Waits for events and handles them (on_events); for the time before serve().
    void dispatch();
    // From now on Tcl's notifier serves the connection.
    void serve();

    // The connection broke: one line on standard error, status 1.
    [[noreturn]] static void lost();

private:
    struct Output {
        wl_output* output = nullptr;
        std::uint32_t name = 0;  // the registry's name of the global
        int scale = 1;           // 1 to 4
        bool has_stage = false;  // the stage's surface is on it
    };

    WaylandConnection() = default;
    void _dispatch_pending();

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void global_removed(void* data, wl_registry* registry, std::uint32_t name);
    static void seat_capabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void keymap(void* data, wl_keyboard* keyboard, std::uint32_t format, std::int32_t fd, std::uint32_t size);
    static void output_scale(void* data, wl_output* output, std::int32_t factor);
    // The pointer's listener; x and y are the protocol's fixed-point numbers (wl_fixed_t).
    static void pointer_entered(void* data, wl_pointer* p, std::uint32_t serial, wl_surface* s, std::int32_t x,
                                std::int32_t y);
    static void pointer_left(void* data, wl_pointer* p, std::uint32_t serial, wl_surface* s);
    static void pointer_moved(void* data, wl_pointer* p, std::uint32_t time, std::int32_t x, std::int32_t y);
    static void pointer_button(void* data, wl_pointer* p, std::uint32_t serial, std::uint32_t time,
                               std::uint32_t button, std::uint32_t state);
    static void setup(void* self, int flags);
    static void check(void* self, int flags);
    static void readable(void* self, int mask);
    static const wl_registry_listener REGISTRY_LISTENER;
    static const wl_seat_listener SEAT_LISTENER;
    static const wl_keyboard_listener KEYBOARD_LISTENER;
    static const wl_output_listener OUTPUT_LISTENER;
    static const wl_pointer_listener POINTER_LISTENER;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layer_shell_ = nullptr;
    wp_fractional_scale_manager_v1* fractional_scale_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    std::optional<Point> pointer_at_;  // as the pointer's listener recorded it
    std::optional<Point> press_;       // the left button's last press, until taken
    std::optional<int> quit_key_;  // from the last keymap; nothing before one came
    std::function<void(int code)> quit_key_to_;
    std::vector<Output> outputs_;
    std::uint32_t output_changes_ = 0;
    bool prepared_ = false;  // a read is announced (wl_display_prepare_read) and not yet done
    bool serving_ = false;   // Tcl's notifier serves the connection
};

#endif
