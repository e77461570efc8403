#pragma once
// The stage window on Tk (X11, Windows, macOS): the borderless, topmost toplevel "." with the
// canvas ".c" filling it, and the close button's own small toplevel ".close". Every Tcl script
// the program runs is here. The presenter is the Tk canvas (TkCanvas), wrapped by the
// see-through picture (SeeThrough) on X11 where the Shape and Render extensions are present.
//
// The windows are made at the first show() or withdraw(), at the place given before. Beside a
// full-screen window (withdraw() first) they are first mapped as a single pixel off the screen,
// which makes Tk's native windows, and wait withdrawn until show().
//
// Per system: on Windows the background is the transparent key colour and the stage is made
// click-through; on macOS the stage is a translucent grey band that takes clicks; on X11 the
// see-through picture decides, with a compositing manager running. Docked (X11 in a Wayland
// session), the see-through picture and the "X" are docks that the window manager keeps: on every
// workspace, never focused, out of the window lists, above normal windows and beneath a
// full-screen one; the picture reserves its band only where the window manager would not let
// clicks through it (StageDock).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/stage_window.h"
#include "platform/system.h"
#include "platform/window_services.h"

class TkCanvas;
class SeeThrough;
struct Tcl_Interp;

// How the window manager keeps the stage's windows.
enum class StageDock {
    none,     // not at all: override-redirect windows that the program itself keeps on top (X11)
    overlay,  // as docks that reserve nothing: the see-through picture over the windows, its
              // empty input shape passing every click but the "X"'s to the window beneath
    band,     // as docks, the picture reserving its band of the screen (x11_dock.h), where the
              // window manager takes every click over an X window whatever its input shape
};

// The native handle to make click-through: the frame window's id when `frame_reply` (Tk's
// answer to `wm frame`) holds a usable hexadecimal id, else the stage window's own id or its
// parent when it has one.
std::uintptr_t clickthrough_target(std::optional<std::string_view> frame_reply, std::uintptr_t stage_id,
                                   const std::function<std::uintptr_t(std::uintptr_t)>& get_parent);

// Parses a window id such as "0x1e00003"; nothing when it is not a positive hexadecimal number.
std::optional<std::uintptr_t> parse_window_id(std::string_view text);

class TkStage : public StageWindow {
public:
    static constexpr const char* TITLE = "Hoplarkette_Overlay";

    // Titles and styles "." on a started Tk interpreter and reads the screen's size. `windows`:
    // click-through and the compositor's presence for the stage's native windows; `dock`: how the
    // window manager keeps the stage.
    TkStage(Tcl_Interp* interp, WindowServices& windows, StageDock dock = StageDock::none);
    ~TkStage() override;
    TkStage(const TkStage&) = delete;
    TkStage& operator=(const TkStage&) = delete;

    bool reserves_band() const override { return dock_ == StageDock::band; }
    int screen_width() const override { return sw_; }
    int screen_height() const override { return sh_; }
    void place(const StagePlace& place) override;
    void withdraw() override;
    void show() override;
    void restack() override;
    void make_click_through() override;
    Presenter& presenter() override;
    bool ended() const override;
    void close() override;
    void run() override;

private:
    bool _eval(const std::string& script);
    std::string _result() const;
    void _open(bool away);
    void _create_close_button();

    Tcl_Interp* interp_;
    WindowServices* windows_;
    const char* root_ = ".";           // the stage window: its destruction ends the event loop
    const char* cv_ = ".c";            // the canvas filling the stage
    const char* close_win_ = ".close"; // the close button's own small window
    std::unique_ptr<TkCanvas> tk_canvas_;
    std::unique_ptr<SeeThrough> see_through_;  // X11 with the Shape and Render extensions, else none
    StageDock dock_;              // how the window manager keeps the stage
    int sw_ = 0;                  // px, screen width
    int sh_ = 0;                  // px, screen height
    StagePlace place_;            // as last placed
    double scaling_ = 0.0;        // the scale Tk's px per point was last set for; 0: not yet
    const char* background_;      // the canvas's background colour
    bool opened_ = false;         // the canvas, the presenter and the "X" exist
    bool withdrawn_ = true;       // hidden since withdraw() (or not yet shown)
};
