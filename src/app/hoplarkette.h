#pragma once
// The program: the stage window and its canvas, the close button, the quit shortcut, the
// frame timer and the lifetime of it all. The show itself (state, frame step, picture) is Show.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/see_through.h"
#include "app/placement.h"
#include "app/show.h"
#include "platform/platform.h"
#include "stage/canvas.h"
#include "stage/tk_canvas.h"

struct Tcl_Interp;
struct Tcl_TimerToken_;

// The lines printed at start, before anything else, ending with an empty line.
std::string startup_lines(bool is_mac);

// The native handle to make click-through: the frame window's id when `frame_reply` (Tk's
// answer to `wm frame`) holds a usable hexadecimal id, else the stage window's own id or its
// parent when it has one.
std::uintptr_t clickthrough_target(std::optional<std::string_view> frame_reply, std::uintptr_t stage_id,
                                   const std::function<std::uintptr_t(std::uintptr_t)>& get_parent);

// Parses a window id such as "0x1e00003"; nothing when it is not a positive hexadecimal number.
std::optional<std::uintptr_t> parse_window_id(std::string_view text);

// Whether the quit shortcut is held at this instant: Command (either) + Shift + Q on macOS,
// Control + Shift + Q elsewhere. Takes one fresh snapshot of the platform's key state first.
bool quit_shortcut_down(Platform& platform, bool is_mac);

class Hoplarkette {
public:
    Tcl_Interp* interp;
    Platform* platform;
    const char* root = ".";           // the stage window: its destruction ends the event loop
    const char* cv = ".c";            // the canvas filling the stage
    const char* close_win = ".close"; // the close button's own small window
    int sw = 0;                       // px, screen width, read once at start
    int sh = 0;                       // px, screen height, read once at start
    StagePlace place;                 // where the stage and the close button stand now
    bool away = false;                // stepped aside for a full-screen window: hidden, no frames
    std::unique_ptr<TkCanvas> tk_canvas;
    std::unique_ptr<Show> show;
    Canvas picture;                   // the display list, reused every frame
    std::unique_ptr<SeeThrough> see_through;  // X11 with the Shape extension, else none

    // Builds the stage on a started Tk interpreter and arms the timers.
    Hoplarkette(Tcl_Interp* interp, Platform& platform);
    ~Hoplarkette();
    Hoplarkette(const Hoplarkette&) = delete;
    Hoplarkette& operator=(const Hoplarkette&) = delete;

    // Runs the event loop until the stage window is destroyed.
    void run();

    void _tick();
    void _check_quit();
    void _quit();
    void _make_clickthrough();
    void _make_clickthrough_mac();
    void _create_close_button();

    // Every DESKTOP_POLL_MS: when the platform reports a change of the desktop, fits the stage
    // to it (_fit): moves it, rebuilds the layout for a new width, steps aside or comes back.
    void _watch_desktop();
    void _fit(const StageState& state);
    void _step_aside();
    void _come_back();
    // Puts the stage, its see-through picture and the "X" back on top, in that order. The window
    // manager does not manage them, and a window stacked later (mapped on a bare X server, or
    // framed by a window manager that starts later) may lie above them.
    void _restack();

private:
    std::string _eval(const std::string& script, bool* ok = nullptr);
    bool _ended() const;

    Tcl_TimerToken_* frame_timer_ = nullptr;
    Tcl_TimerToken_* quit_timer_ = nullptr;
    Tcl_TimerToken_* clickthrough_timer_ = nullptr;
    Tcl_TimerToken_* desktop_timer_ = nullptr;
};
