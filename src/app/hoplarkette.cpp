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
    : stage(&window), input(&user), desktop(&desk) {
    frame_timer_ = timers.make([this] { _tick(); });
    quit_timer_ = timers.make([this] { _check_quit(); });
    clickthrough_timer_ = timers.make([this] { _make_clickthrough(); });
    desktop_timer_ = timers.make([this] { _watch_desktop(); });
    stage->on_quit = [this] { _quit(); };

    sw = stage->screen_width();
    sh = stage->screen_height();
    desktop->changed();  // whatever changed before now is read just below
    const StageState state = _read_state();
    place = state.place;
    stage->place(place);
    // Beside a full-screen window the stage opens withdrawn and takes its place when it comes back.
    if (state.away)
        _step_aside();
    else
        stage->show();
    stage->presenter().on_ready = [this] { _resume(); };
    // The show starts once the stage exists: its first frame steps by one frame period.
    show = std::make_unique<Show>(*input, logical_width(place), clk::frame_now());
    show->energy.set_scale(place.scale);
    if (!away) frame_timer_->start(FRAME_MS);
    clickthrough_timer_->start(CLICKTHROUGH_MS);
    quit_timer_->start(QUIT_POLL_MS);
    desktop_timer_->start(DESKTOP_POLL_MS);
}

Hoplarkette::~Hoplarkette() {
    stage->on_quit = nullptr;
    stage->presenter().on_ready = nullptr;  // presenters outlive a closed stage
}

void Hoplarkette::run() { stage->run(); }

void Hoplarkette::_tick() {
    if (stage->ended()) return;
    if (stage->presenter().waiting()) {
        paused = true;  // on_ready sets the frames going again
        return;
    }
    show->_tick(clk::frame_now(), picture);
    stage->presenter().present(picture);
    frame_timer_->start(FRAME_MS);
}

void Hoplarkette::_check_quit() {
    if (stage->ended()) return;
    if (quit_shortcut_down(*input, IS_MAC)) {
        _quit();
        return;
    }
    quit_timer_->start(QUIT_POLL_MS);
}

void Hoplarkette::_quit() {
    for (Timer* timer : {frame_timer_.get(), quit_timer_.get(), clickthrough_timer_.get(), desktop_timer_.get()})
        timer->stop();
    if (stage->ended()) return;
    stage->close();
}

void Hoplarkette::_make_clickthrough() {
    if (stage->ended()) return;
    stage->make_click_through();
}

void Hoplarkette::_watch_desktop() {
    if (stage->ended()) return;
    if (desktop->changed()) {
        _fit(_read_state());
        if (!away) stage->restack();
    }
    desktop_timer_->start(DESKTOP_POLL_MS);
}

StageState Hoplarkette::_read_state() {
    return stage->docked() ? read_docked_state(*desktop, sw, sh, place) : read_stage_state(*desktop, sw, sh);
}

void Hoplarkette::_fit(const StageState& state) {
    // Aside first: a stage on its way out is not seen at its new place.
    if (state.away && !away) _step_aside();
    if (state.place != place) {
        const bool resized = logical_width(state.place) != logical_width(place);
        place = state.place;
        stage->place(place);
        if (resized) {
            // The acts are laid out afresh for the new width; the user's activity carries over.
            const Energy energy = show->energy;
            show = std::make_unique<Show>(*input, logical_width(place), show->last_t);
            show->energy = energy;
        }
        show->energy.set_scale(place.scale);
    }
    if (!state.away && away) _come_back();
}

void Hoplarkette::_step_aside() {
    away = true;
    frame_timer_->stop();
    stage->withdraw();
    stage->presenter().hide();
}

void Hoplarkette::_resume() {
    if (!paused || away || stage->ended()) return;
    paused = false;
    // As after stepping aside: one capped step, what the user did meanwhile not counted.
    show->energy.resume();
    if (!frame_timer_->armed()) frame_timer_->start(0);
}

void Hoplarkette::_come_back() {
    away = false;
    paused = false;
    stage->show();
    stage->restack();  // whatever was raised meanwhile goes below the stage again
    stage->presenter().show();
    // The first frame advances by one capped step; what the user did meanwhile is not counted.
    show->energy.resume();
    if (!frame_timer_->armed()) frame_timer_->start(0);
}
