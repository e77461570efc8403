#include "app/hoplarkette.h"

#include <tcl.h>
#include <tk.h>

#include <charconv>
#include <cstdio>

#include "stage/clock.h"
#include "stage/palette.h"

namespace {

constexpr int QUIT_POLL_MS = 200;      // ms between two reads of the quit shortcut
constexpr int CLICKTHROUGH_MS = 100;   // ms after start, once the native window exists
constexpr int DESKTOP_POLL_MS = 250;   // ms between two looks for a changed desktop

const char* const STAGE_TITLE = "Hoplarkette_Overlay";
const char* const QUIT_COMMAND = "hoplarkette_quit";

// Arms a one-shot toolkit timer that calls `method` of the program.
template <void (Hoplarkette::*method)()>
Tcl_TimerToken_* after(int ms, Hoplarkette* app) {
    return Tcl_CreateTimerHandler(ms, [](ClientData data) { (static_cast<Hoplarkette*>(data)->*method)(); }, app);
}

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
    static_cast<Hoplarkette*>(data)->_quit();
    return TCL_OK;
}

}  // namespace

std::string startup_lines(bool is_mac) {
    std::string lines = "\n";
    lines += "  ** Hoplarkette is starting! **\n";
    lines += "     Your typing & mouse activity winds the circus.\n";
    lines += "     Clicks = EXPLOSIONS. Keys = energy bursts.\n";
    lines += is_mac ? "     Press  Cmd + Shift + Q  to quit (or use the X button).\n"
                    : "     Press  Ctrl + Shift + Q  to quit (or use the X button).\n";
    lines += "\n";
    return lines;
}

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

bool quit_shortcut_down(Platform& p, bool is_mac) {
    p.refresh();
    const bool modifier = is_mac ? (p.is_key_down(VK_LWIN) || p.is_key_down(VK_RWIN)) : p.is_key_down(VK_CONTROL);
    return modifier && p.is_key_down(VK_SHIFT) && p.is_key_down('Q');
}

Hoplarkette::Hoplarkette(Tcl_Interp* tcl, Platform& host) : interp(tcl), platform(&host) {
    _eval(std::string("wm title . ") + STAGE_TITLE);
    _eval("wm overrideredirect . 1");
    _eval("wm attributes . -topmost 1");
    const char* background = BG_KEY.c_str();
    if (IS_WINDOWS) {
        _eval(std::string("wm attributes . -transparentcolor ") + BG_KEY.c_str() + " -alpha 0.97");
    } else if (IS_MAC) {
        background = "#2a2a2a";
        _eval("wm attributes . -alpha 0.75");
        _eval(std::string(". configure -background ") + background);
    }

    sw = std::atoi(_eval("winfo screenwidth .").c_str());
    sh = std::atoi(_eval("winfo screenheight .").c_str());
    platform->desktop_changed();  // whatever changed before now is read just below
    const StageState state = read_stage_state(*platform, sw, sh);
    place = state.place;
    _eval("wm geometry . " + (state.away ? std::string("1x1+-10+-10") : geometry(place.stage)));

    _eval(std::string("canvas ") + cv + " -width " + std::to_string(place.stage.width) + " -height " +
          std::to_string(STRIP_HEIGHT) + " -background " + background + " -highlightthickness 0");
    _eval(std::string("pack ") + cv);
    _eval("update idletasks");
    // Beside a full-screen window the first map, which makes Tk's native windows, is of a single
    // pixel off the screen; the stage waits withdrawn and takes its place when it comes back.
    if (state.away) _eval(std::string("wm withdraw ") + root);

    tk_canvas = std::make_unique<TkCanvas>(interp, cv);
    see_through = SeeThrough::make(interp, *platform, cv, place.stage.width, STRIP_HEIGHT, tk_canvas->font_family);

    if (IS_WINDOWS || see_through)
        clickthrough_timer_ = after<&Hoplarkette::_make_clickthrough>(CLICKTHROUGH_MS, this);
    else if (IS_MAC)
        clickthrough_timer_ = after<&Hoplarkette::_make_clickthrough_mac>(CLICKTHROUGH_MS, this);

    show = std::make_unique<Show>(*platform, place.stage.width, clk::frame_now());

    _create_close_button();
    quit_timer_ = after<&Hoplarkette::_check_quit>(QUIT_POLL_MS, this);
    if (state.away)
        _step_aside();
    else
        frame_timer_ = after<&Hoplarkette::_tick>(FRAME_MS, this);
    desktop_timer_ = after<&Hoplarkette::_watch_desktop>(DESKTOP_POLL_MS, this);
}

Hoplarkette::~Hoplarkette() {
    for (Tcl_TimerToken_* timer : {frame_timer_, quit_timer_, clickthrough_timer_, desktop_timer_})
        if (timer) Tcl_DeleteTimerHandler(timer);
}

std::string Hoplarkette::_eval(const std::string& script, bool* ok) {
    int code = Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    if (ok) *ok = code == TCL_OK;
    return Tcl_GetStringResult(interp);
}

bool Hoplarkette::_ended() const { return Tk_GetNumMainWindows() == 0; }

void Hoplarkette::run() { Tk_MainLoop(); }

void Hoplarkette::_tick() {
    frame_timer_ = nullptr;
    if (_ended()) return;
    show->_tick(clk::frame_now(), picture);
    if (see_through) see_through->frame(picture);  // the picture's mask, before Tk redraws
    tk_canvas->present(picture);
    frame_timer_ = after<&Hoplarkette::_tick>(FRAME_MS, this);
}

void Hoplarkette::_check_quit() {
    quit_timer_ = nullptr;
    if (_ended()) return;
    if (quit_shortcut_down(*platform, IS_MAC)) {
        _quit();
        return;
    }
    quit_timer_ = after<&Hoplarkette::_check_quit>(QUIT_POLL_MS, this);
}

void Hoplarkette::_quit() {
    for (Tcl_TimerToken_** timer : {&frame_timer_, &quit_timer_, &clickthrough_timer_, &desktop_timer_}) {
        if (*timer) Tcl_DeleteTimerHandler(*timer);
        *timer = nullptr;
    }
    if (_ended()) return;
    tk_canvas->release();  // held fonts must go before the stage does
    if (see_through) see_through->release();
    _eval(std::string("catch {destroy ") + close_win + "}");
    _eval(std::string("destroy ") + root);
}

void Hoplarkette::_make_clickthrough() {
    clickthrough_timer_ = nullptr;
    if (_ended()) return;
    bool ok = false;
    std::string frame = _eval(std::string("wm frame ") + root, &ok);
    auto stage_id = parse_window_id(_eval(std::string("winfo id ") + root)).value_or(0);
    std::optional<std::string_view> reply;
    if (ok) reply = frame;
    const std::uintptr_t target = clickthrough_target(reply, stage_id, platform->get_parent);
    if (see_through) {
        see_through->start(target);  // click-through only while a compositor shows what is beneath
        if (away) see_through->hide();
    } else {
        platform->set_click_through(target);
    }
    _eval(std::string("raise ") + close_win);  // new styles may lift the stage over the "X"
}

void Hoplarkette::_make_clickthrough_mac() {
    // The macOS stage stays an ordinary topmost window that receives clicks.
    clickthrough_timer_ = nullptr;
}

void Hoplarkette::_create_close_button() {
    const std::string w = close_win;
    Tcl_CreateObjCommand(interp, QUIT_COMMAND, quit_command, this, nullptr);
    _eval("toplevel " + w + " -background #8B0000");
    _eval("wm overrideredirect " + w + " 1");
    _eval("wm attributes " + w + " -topmost 1");
    _eval("wm geometry " + w + " " + std::to_string(CLOSE_SIZE) + "x" + std::to_string(CLOSE_SIZE) +
          position(place.close_x, place.close_y));
    _eval("label " + w + ".x -text X -foreground #FFD700 -background #8B0000 -font {{" + tk_canvas->font_family +
          "} 10 bold} -cursor hand2");
    _eval("pack " + w + ".x -fill both -expand 1");
    _eval("bind " + w + ".x <ButtonPress-1> " + QUIT_COMMAND);
    _eval("bind " + w + ".x <Enter> {" + w + ".x configure -background #CC3333}");
    _eval("bind " + w + ".x <Leave> {" + w + ".x configure -background #8B0000}");
}

void Hoplarkette::_watch_desktop() {
    desktop_timer_ = nullptr;
    if (_ended()) return;
    if (platform->desktop_changed()) {
        _fit(read_stage_state(*platform, sw, sh));
        if (!away) {
            // Tk moves the stage when idle, from where it last heard the stage was; the notice of
            // a restacking read before that would undo the move.
            _eval("update idletasks");
            if (see_through) see_through->moved();
            _restack();
        }
    }
    desktop_timer_ = after<&Hoplarkette::_watch_desktop>(DESKTOP_POLL_MS, this);
}

void Hoplarkette::_fit(const StageState& state) {
    if (state.place != place) {
        const bool resized = state.place.stage.width != place.stage.width;
        place = state.place;
        _eval(std::string("wm geometry ") + root + " " + geometry(place.stage));
        _eval(std::string("wm geometry ") + close_win + " " + position(place.close_x, place.close_y));
        if (resized) {
            // The acts are laid out afresh for the new width; the user's activity carries over.
            _eval(std::string(cv) + " configure -width " + std::to_string(place.stage.width));
            const Energy energy = show->energy;
            show = std::make_unique<Show>(*platform, place.stage.width, show->last_t);
            show->energy = energy;
            if (see_through) see_through->resize(place.stage.width);
        }
    }
    if (state.away && !away)
        _step_aside();
    else if (!state.away && away)
        _come_back();
}

void Hoplarkette::_step_aside() {
    away = true;
    if (frame_timer_) Tcl_DeleteTimerHandler(frame_timer_);
    frame_timer_ = nullptr;
    _eval(std::string("wm withdraw ") + close_win);
    _eval(std::string("wm withdraw ") + root);
    if (see_through) see_through->hide();
}

void Hoplarkette::_restack() {
    _eval(std::string("raise ") + root);
    if (see_through) see_through->raise();
    _eval(std::string("raise ") + close_win);
}

void Hoplarkette::_come_back() {
    away = false;
    _eval(std::string("wm deiconify ") + root);
    _eval(std::string("wm deiconify ") + close_win);
    _eval(std::string("wm geometry ") + root + " " + geometry(place.stage));
    _eval("update idletasks");
    _restack();  // whatever was raised meanwhile goes below the stage again
    if (see_through) see_through->show();  // its picture goes just above the stage
    // The first frame advances by one capped step; what the user did meanwhile is not counted.
    show->energy.resume();
    if (!frame_timer_) frame_timer_ = after<&Hoplarkette::_tick>(0, this);
}
