#include "tk/tk_stage.h"

#include <tcl.h>
#include <tk.h>

#include <charconv>
#include <cstdlib>

#include "app/close_button.h"
#include "render/font_face.h"
#include "stage/palette.h"
#include "tk/tk_canvas.h"
#include "tk/x11/see_through.h"

namespace {

const char* const QUIT_COMMAND = "hoplarkette_quit";
const char* const MAC_BACKGROUND = "#2a2a2a";  // the macOS band, at opacity 0.75

// Tk's geometry of a window: "WxH+X+Y", or "+X+Y" for the position alone.
// (Built by appending: MinGW's g++ 12 warns falsely on "+" + std::string.)
std::string position(int x, int y) {
    std::string text = "+";
    text += std::to_string(x);
    text += '+';
    text += std::to_string(y);
    return text;
}
std::string geometry(const ScreenRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + position(r.x, r.y);
}

int quit_command(ClientData data, Tcl_Interp*, int, Tcl_Obj* const*) {
    auto* stage = static_cast<TkStage*>(data);
    if (stage->on_quit) stage->on_quit();
    return TCL_OK;
}

}  // namespace

std::optional<std::uintptr_t> parse_window_id(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    std::uintptr_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id, 16);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id == 0) return std::nullopt;
    return id;
}

std::uintptr_t clickthrough_target(std::optional<std::string_view> frame_reply, std::uintptr_t stage_id,
                                   const std::function<std::uintptr_t(std::uintptr_t)>& get_parent) {
    if (frame_reply)
        if (auto id = parse_window_id(*frame_reply)) return *id;
    std::uintptr_t parent = get_parent(stage_id);
    return parent != 0 ? parent : stage_id;
}

// Scripts on the program's own windows fail only once those windows are gone (the system
// destroyed them): the timers then find the stage ended and stop, so most callers need not look
// at the answer. Those that read a reply check it.
bool TkStage::_eval(const std::string& script) {
    return Tcl_EvalEx(interp_, script.c_str(), -1, TCL_EVAL_GLOBAL) == TCL_OK;
}

std::string TkStage::_result() const { return Tcl_GetStringResult(interp_); }

TkStage::TkStage(Tcl_Interp* tcl, WindowServices& services, StageDock dock)
    : interp_(tcl), windows_(&services), dock_(dock), background_(BG_KEY.c_str()) {
    _eval(std::string("wm title . ") + TITLE);
    _eval("wm overrideredirect . 1");
    _eval("wm attributes . -topmost 1");
    // Where the system lacks an attribute the stage is merely opaque.
    if (IS_WINDOWS) {
        _eval(std::string("wm attributes . -transparentcolor ") + BG_KEY.c_str() + " -alpha 0.97");
    } else if (IS_MAC) {
        background_ = MAC_BACKGROUND;
        _eval("wm attributes . -alpha 0.75");
        _eval(std::string(". configure -background ") + background_);
    }
    sw_ = _eval("winfo screenwidth .") ? std::atoi(_result().c_str()) : 0;
    sh_ = _eval("winfo screenheight .") ? std::atoi(_result().c_str()) : 0;
}

TkStage::~TkStage() {
    if (Tcl_InterpDeleted(interp_) == 0) Tcl_DeleteCommand(interp_, QUIT_COMMAND);
}

// Makes the canvas, the presenter and the "X" at the place last given. `away`: beside a
// full-screen window, mapped as one pixel off the screen and withdrawn at once.
void TkStage::_open(bool away) {
    opened_ = true;
    _eval("wm geometry . " + (away ? std::string("1x1+-10+-10") : geometry(place_.stage)));
    _eval(std::string("canvas ") + cv_ + " -width " + std::to_string(place_.stage.width) + " -height " +
          std::to_string(place_.stage.height) + " -background " + background_ + " -highlightthickness 0");
    _eval(std::string("pack ") + cv_);
    _eval("update idletasks");
    if (away) _eval(std::string("wm withdraw ") + root_);

    tk_canvas_ = std::make_unique<TkCanvas>(interp_, cv_);
    see_through_ = SeeThrough::make(interp_, *windows_, cv_, place_.stage.width, place_.stage.height,
                                   tk_canvas_->font_family(), *tk_canvas_);
    presenter().set_scale(place_.scale);
    _create_close_button();
}

// The "X" as a small toplevel of its own over the stage, in the close button's look: a label
// in its colours, font and text that turns to the hover colour while the pointer is over it.
void TkStage::_create_close_button() {
    const std::string w = close_win_;
    const std::string background = CloseButton::BACKGROUND.c_str();
    Tcl_CreateObjCommand(interp_, QUIT_COMMAND, quit_command, this, nullptr);
    _eval("toplevel " + w + " -background " + background);
    // Docked, the "X" is a dock of its own, which the window manager keeps above the stage and
    // beneath a full-screen window; kept above everything (mutter 48 puts such a window over a
    // full-screen one too), it would not be.
    if (dock_ != StageDock::none) {
        _eval("wm attributes " + w + " -type dock");
    } else {
        _eval("wm overrideredirect " + w + " 1");
        _eval("wm attributes " + w + " -topmost 1");
    }
    _eval("wm geometry " + w + " " + std::to_string(place_.close_size) + "x" + std::to_string(place_.close_size) +
          position(place_.close_x, place_.close_y));
    _eval("label " + w + ".x -text {" + std::string(CloseButton::TEXT) + "} -foreground " +
          CloseButton::LETTER.c_str() + " -background " + background + " -font {" +
          tk_font_name(tk_canvas_->font_family(), CloseButton::FONT_SIZE) + "} -cursor hand2");
    _eval("pack " + w + ".x -fill both -expand 1");
    _eval("bind " + w + ".x <ButtonPress-1> " + QUIT_COMMAND);
    _eval("bind " + w + ".x <Enter> {" + w + ".x configure -background " + CloseButton::HOVER.c_str() + "}");
    _eval("bind " + w + ".x <Leave> {" + w + ".x configure -background " + background + "}");
}

void TkStage::place(const StagePlace& p) {
    const bool resized = p.stage.width != place_.stage.width || p.stage.height != place_.stage.height;
    const bool rescaled = p.scale != scaling_;
    place_ = p;
    // Point sizes follow the scale: 96/72 px per point at scale 1, whatever the screen's DPI.
    if (rescaled) {
        scaling_ = p.scale;
        char value[32] = {};
        std::to_chars(value, value + sizeof value - 1, scaling_ * 96.0 / 72.0);  // whatever the locale
        _eval(std::string("tk scaling ") + value);
    }
    if (!opened_) return;
    _eval(std::string("wm geometry ") + root_ + " " + geometry(place_.stage));
    if (rescaled) {
        // Fonts are sized when they are made, and Tk shares one by its name: the "X" and the
        // presenter let go of theirs before either makes one at the new scale.
        _eval(std::string("catch {destroy ") + close_win_ + "}");
        presenter().set_scale(place_.scale);
        _create_close_button();
        if (withdrawn_) _eval(std::string("wm withdraw ") + close_win_);
    }
    _eval(std::string("wm geometry ") + close_win_ + " " + std::to_string(place_.close_size) + "x" +
          std::to_string(place_.close_size) + position(place_.close_x, place_.close_y));
    if (resized) {
        _eval(std::string(cv_) + " configure -width " + std::to_string(place_.stage.width) + " -height " +
              std::to_string(place_.stage.height));
        presenter().resize(place_.stage.width, place_.stage.height);
    }
}

void TkStage::withdraw() {
    withdrawn_ = true;
    if (!opened_) _open(true);
    _eval(std::string("wm withdraw ") + close_win_);
    _eval(std::string("wm withdraw ") + root_);
}

void TkStage::show() {
    withdrawn_ = false;
    if (!opened_) {
        _open(false);
        return;
    }
    _eval(std::string("wm deiconify ") + root_);
    _eval(std::string("wm deiconify ") + close_win_);
    _eval(std::string("wm geometry ") + root_ + " " + geometry(place_.stage));
    _eval("update idletasks");
}

// The window manager does not manage the stage's windows, and a window stacked later (mapped on
// a bare X server, or framed by a window manager that starts later) may lie above them.
void TkStage::restack() {
    // Tk moves the stage when idle, from where it last heard the stage was; the notice of a
    // restacking read before that would undo the move.
    _eval("update idletasks");
    if (see_through_) see_through_->moved();
    _eval(std::string("raise ") + root_);
    if (opened_) presenter().raise();
    _eval(std::string("raise ") + close_win_);
}

void TkStage::make_click_through() {
    // The macOS stage stays an ordinary topmost window that receives clicks, and so does the
    // X11 band without the see-through picture.
    if (!opened_ || IS_MAC || !(IS_WINDOWS || see_through_)) return;
    const bool framed = _eval(std::string("wm frame ") + root_);
    const std::string frame = _result();
    const auto stage_id = _eval(std::string("winfo id ") + root_) ? parse_window_id(_result()).value_or(0) : 0;
    std::optional<std::string_view> reply;
    if (framed) reply = frame;
    const std::uintptr_t target = clickthrough_target(reply, stage_id, windows_->get_parent);
    if (see_through_) {
        SeeThroughDock dock{.docked = dock_ != StageDock::none, .reserve = dock_ == StageDock::band};
        if (dock.docked && _eval(std::string("winfo id ") + close_win_))
            dock.close_window = parse_window_id(_result()).value_or(0);
        const auto restyle = [this](bool on) {
            if (on)
                _eval(std::string(cv_) + " configure -background " + SeeThrough::FRINGE +
                      "; wm attributes . -alpha 0.0");
            else
                _eval(std::string("wm attributes . -alpha 1.0; ") + cv_ + " configure -background " + BG_KEY.c_str());
        };
        see_through_->start(target, dock, restyle);  // click-through only while a compositor shows what is beneath
        if (withdrawn_) see_through_->hide();
    } else {
        windows_->set_click_through(target);
    }
    _eval(std::string("raise ") + close_win_);  // new styles may lift the stage over the "X"
}

Presenter& TkStage::presenter() {
    if (see_through_) return *see_through_;
    return *tk_canvas_;
}

bool TkStage::ended() const { return Tk_GetNumMainWindows() == 0; }

void TkStage::close() {
    if (ended()) return;
    if (opened_) presenter().release();  // held fonts and pictures must go before the stage does
    // The "X" may be gone already; destroying "." ends the event loop either way.
    _eval(std::string("catch {destroy ") + close_win_ + "}");
    _eval(std::string("destroy ") + root_);
}

void TkStage::run() { Tk_MainLoop(); }
