/*
 * Answers whether the active window covers a given monitor in full screen. Each call reads the
 * active window from the root and hands it to the shared HeardWindows, so that later changes of
 * its state arrive as events for changes_with() to pick out.
 */
#include "platform/x11/x11_full_screen.h"

#ifdef HOP_HAVE_X11

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/x11/x11_trap.h"

namespace x11 {

FullScreenTest::FullScreenTest(Connection& c, HeardWindows& heard) : c_(c), heard_(heard) {
    const auto a = c_.atoms<3>({"_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"});
    active_window_ = a[0];
    wm_state_ = a[1];
    fullscreen_ = a[2];
}

bool FullScreenTest::changes_with(const XPropertyEvent& event) const {
    return event.window == c_.root ? event.atom == active_window_ : event.atom == wm_state_;
}

bool FullScreenTest::operator()(const ScreenRect& monitor) {
    const auto active = c_.property(c_.root, active_window_, XA_WINDOW);
    const Window window = active.empty() ? None : static_cast<Window>(active[0]);
    // Told before the early return too, so that a window no longer active is dropped when there is
    // no new one.
    heard_.set_active(window);
    if (window == None) return false;
    bool full = false;
    ScreenRect at;
    // The active window belongs to another client and may vanish between these requests; a failed
    // one makes the answer false.
    const bool ok = trapped(c_.display, [&] {
        const auto states = c_.property(window, wm_state_, XA_ATOM);
        full = std::find(states.begin(), states.end(), static_cast<long>(fullscreen_)) != states.end();
        XWindowAttributes attributes;
        if (!full || XGetWindowAttributes(c_.display, window, &attributes) == 0) return;
        int x = 0, y = 0;
        Window child = None;
        // The window may sit inside a frame, so its own x and y would be relative to that frame.
        XTranslateCoordinates(c_.display, window, c_.root, 0, 0, &x, &y, &child);
        at = {x, y, attributes.width, attributes.height};
    });
    if (!ok || !full) return false;
    // Full screen on the stage's monitor: the window covers that monitor's middle.
    return monitor.empty() || contains(at, monitor.x + monitor.width / 2, monitor.y + monitor.height / 2);
}

}  // namespace x11

#endif
