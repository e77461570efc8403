#pragma once
// Whether the screen is blanked: the screen saver's state, kept current by its events, and the
// display's DPMS power level, asked at each look (one round trip) as DPMS tells of no change.
// Xwayland is not asked: its screen saver counts only the input of X clients, while the user may
// be busy with native windows, and the compositor blanks the screen without it.

#ifdef HOP_HAVE_X11

#include "platform/x11/x11_connection.h"

namespace x11 {

class ScreenBlank {
public:
    explicit ScreenBlank(Connection& c);

    // Whether `event` is the screen saver's; then its state has been taken in.
    bool take(const XEvent& event);

    // Asks the display's power level afresh; whether it differs from the last look.
    bool power_changed();

    bool on() const;

private:
    [[maybe_unused]] Connection& c_;
    int events_ = -1;            // the screen saver's first event code; -1 without the extension
    int saver_state_ = 0;        // MIT-SCREEN-SAVER's state: off
    bool dpms_ = false;          // the server can power the display down
    bool powered_down_ = false;  // DPMS holds the display in standby, suspend or off
};

}  // namespace x11

#endif
