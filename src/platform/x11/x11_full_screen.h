#pragma once
// Whether the active window (_NET_ACTIVE_WINDOW) is full screen (_NET_WM_STATE) on a monitor; the
// active window is heard from then on.

#ifdef HOP_HAVE_X11

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_heard_windows.h"

namespace x11 {

class FullScreenTest {
public:
    FullScreenTest(Connection& c, HeardWindows& heard);

    // Whether the property change `event` may change the answer: the root's active window, or
    // the state of a window heard.
    bool changes_with(const XPropertyEvent& event) const;

    // `monitor` in screen px; an empty one stands for any.
    bool operator()(const ScreenRect& monitor);

private:
    Connection& c_;
    HeardWindows& heard_;
    Atom active_window_ = None, wm_state_ = None, fullscreen_ = None;
};

}  // namespace x11

#endif
