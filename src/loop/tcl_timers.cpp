/*
 * One-shot timers on Tcl's loop: each holds at most one handler, and a non-null token_ means it is
 * still pending.
 */
#include "loop/tcl_timers.h"

#include <tcl.h>

#include <utility>

namespace {

class TclTimer : public Timer {
public:
    explicit TclTimer(std::function<void()> fire) : fire_(std::move(fire)) {}
    ~TclTimer() override { stop(); }
    TclTimer(const TclTimer&) = delete;
    TclTimer& operator=(const TclTimer&) = delete;

    void start(int ms) override {
        // Without this, a restart would leave the earlier handler to fire as well, its token lost.
        stop();
        token_ = Tcl_CreateTimerHandler(ms, _fire, this);
    }
    void stop() override {
        if (token_) Tcl_DeleteTimerHandler(token_);
        token_ = nullptr;
    }
    bool armed() const override { return token_ != nullptr; }

private:
    static void _fire(ClientData self) {
        auto* timer = static_cast<TclTimer*>(self);
        timer->token_ = nullptr;  // Tcl drops a handler once it has fired
        // With token_ already null, the callback may call start() again and the new token
        // survives.
        timer->fire_();
    }

    std::function<void()> fire_;
    Tcl_TimerToken token_ = nullptr;
};

}  // namespace

std::unique_ptr<Timer> TclTimers::make(std::function<void()> fire) {
    return std::make_unique<TclTimer>(std::move(fire));
}
