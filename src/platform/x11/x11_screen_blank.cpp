/*
 * Tracks two separate causes of a dark screen and reports it when either holds. The screen saver's
 * state is read once and then follows events through take(), while the power level is fresh only
 * after a call of power_changed().
 */
#include "platform/x11/x11_screen_blank.h"

#ifdef HOP_HAVE_X11

#ifdef HOP_HAVE_XSS
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#endif

#include <utility>

#include "platform/x11/x11_desktop.h"

namespace x11 {

ScreenBlank::ScreenBlank(Connection& c) : c_(c) {
#ifdef HOP_HAVE_XSS
    // The defaults stay, so neither take() nor power_changed() reports anything later.
    if (c_.xwayland()) return;
    int error_base = 0;
    if (XScreenSaverQueryExtension(c_.display, &events_, &error_base)) {
        XScreenSaverSelectInput(c_.display, c_.root, ScreenSaverNotifyMask);
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            // Events tell only of changes, so a saver already running must be asked for here.
            if (XScreenSaverQueryInfo(c_.display, c_.root, info)) saver_state_ = info->state;
            XFree(info);
        }
    } else {
        events_ = -1;
    }
    int dpms_events = 0, dpms_errors = 0;
    dpms_ = DPMSQueryExtension(c_.display, &dpms_events, &dpms_errors) && DPMSCapable(c_.display);
    power_changed();
#endif
}

bool ScreenBlank::take([[maybe_unused]] const XEvent& event) {
#ifdef HOP_HAVE_XSS
    if (events_ >= 0 && event.type == events_ + ScreenSaverNotify) {
        saver_state_ = reinterpret_cast<const XScreenSaverNotifyEvent&>(event).state;
        return true;
    }
#endif
    return false;
}

bool ScreenBlank::power_changed() {
#ifdef HOP_HAVE_XSS
    if (!dpms_) return false;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    // A failed query counts as a display that is powered up.
    if (!DPMSInfo(c_.display, &level, &enabled)) enabled = False;
    const bool down = screen_blanked(0, enabled != False, level);
    // Stores the new state and compares it with the old in one step.
    return std::exchange(powered_down_, down) != down;
#else
    return false;
#endif
}

bool ScreenBlank::on() const { return powered_down_ || screen_blanked(saver_state_, false, 0); }

}  // namespace x11

#endif
