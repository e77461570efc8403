#include "app/hoplarkette.h"

#include "stage/clock.h"
#include "stage/layout.h"
#include "stage/palette.h"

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

bool quit_shortcut_down(InputServices& p, bool is_mac) {
    p.refresh();
    const bool modifier = is_mac ? (p.is_key_down(VK_LWIN) || p.is_key_down(VK_RWIN)) : p.is_key_down(VK_CONTROL);
    return modifier && p.is_key_down(VK_SHIFT) && p.is_key_down('Q');
}

Hoplarkette::Hoplarkette(StageWindow& window, InputServices& user, DesktopServices& desk, Timers& timers)
    : stage_(&window), input_(&user), desktop_(&desk) {
    frame_timer_ = timers.make([this] { _tick(); });
    quit_timer_ = timers.make([this] { _check_quit(); });
    clickthrough_timer_ = timers.make([this] { _make_clickthrough(); });
    desktop_timer_ = timers.make([this] { _watch_desktop(); });
    stage_->on_quit = [this] { _quit(); };

    sw = stage_->screen_width();
    sh = stage_->screen_height();
    desktop_->changed();  // whatever changed before now is read just below
    const StageState state = _read_state();
    place_ = state.place;
    stage_->place(place_);
    // Beside a full-screen window the stage opens withdrawn and takes its place when it comes back.
    if (state.away)
        _step_aside();
    else
        stage_->show();
    stage_->presenter().on_ready = [this] { _resume(); };
    // The show starts once the stage exists: its first frame steps by one frame period.
    show_ = std::make_unique<Show>(*input_, logical_width(place_), clk::frame_now());
    show_->energy.set_scale(place_.scale);
    if (!away_) frame_timer_->start(FRAME_MS);
    clickthrough_timer_->start(CLICKTHROUGH_MS);
    quit_timer_->start(QUIT_POLL_MS);
    desktop_timer_->start(DESKTOP_POLL_MS);
}

Hoplarkette::~Hoplarkette() {
    stage_->on_quit = nullptr;
    stage_->presenter().on_ready = nullptr;  // presenters outlive a closed stage
}

void Hoplarkette::run() { stage_->run(); }

void Hoplarkette::_tick() {
    if (stage_->ended()) return;
    if (stage_->presenter().waiting()) {
        paused_ = true;  // on_ready sets the frames going again
        return;
    }
    show_->_tick(clk::frame_now(), picture_);
    stage_->presenter().present(picture_);
    frame_timer_->start(FRAME_MS);
}

void Hoplarkette::_check_quit() {
    if (stage_->ended()) return;
    if (quit_shortcut_down(*input_, IS_MAC)) {
        _quit();
        return;
    }
    quit_timer_->start(QUIT_POLL_MS);
}

void Hoplarkette::_quit() {
    for (Timer* timer : {frame_timer_.get(), quit_timer_.get(), clickthrough_timer_.get(), desktop_timer_.get()})
        timer->stop();
    if (stage_->ended()) return;
    stage_->close();
}

void Hoplarkette::_make_clickthrough() {
    if (stage_->ended()) return;
    stage_->make_click_through();
}

void Hoplarkette::_watch_desktop() {
    if (stage_->ended()) return;
    if (desktop_->changed()) {
        _fit(_read_state());
        if (!away_) stage_->restack();
    }
    desktop_timer_->start(DESKTOP_POLL_MS);
}

StageState Hoplarkette::_read_state() {
    return stage_->reserves_band() ? read_docked_state(*desktop_, sw, sh, place_) : read_stage_state(*desktop_, sw, sh);
}

void Hoplarkette::_fit(const StageState& state) {
    // Aside first: a stage on its way out is not seen at its new place.
    if (state.away && !away_) _step_aside();
    if (state.place != place_) {
        const bool resized = logical_width(state.place) != logical_width(place_);
        place_ = state.place;
        stage_->place(place_);
        if (resized) {
            // The acts are laid out afresh for the new width; the user's activity carries over.
            const Energy energy = show_->energy;
            show_ = std::make_unique<Show>(*input_, logical_width(place_), show_->last_t);
            show_->energy = energy;
        }
        show_->energy.set_scale(place_.scale);
    }
    if (!state.away && away_) _come_back();
}

void Hoplarkette::_step_aside() {
    away_ = true;
    frame_timer_->stop();
    stage_->withdraw();
    stage_->presenter().hide();
}

void Hoplarkette::_resume() {
    if (!paused_ || away_ || stage_->ended()) return;
    paused_ = false;
    // As after stepping aside: one capped step, what the user did meanwhile not counted.
    show_->energy.resume();
    if (!frame_timer_->armed()) frame_timer_->start(0);
}

void Hoplarkette::_come_back() {
    away_ = false;
    paused_ = false;
    stage_->show();
    stage_->restack();  // whatever was raised meanwhile goes below the stage again
    stage_->presenter().show();
    // The first frame advances by one capped step; what the user did meanwhile is not counted.
    show_->energy.resume();
    if (!frame_timer_->armed()) frame_timer_->start(0);
}
