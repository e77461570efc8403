#pragma once
// The primary monitor from RandR's monitor list (RandR 1.5), else the whole screen; RandR's
// events keep the connection's idea of the screen current.

#ifdef HOP_HAVE_X11

#include "platform/x11/x11_connection.h"

namespace x11 {

class RandrMonitor {
public:
    explicit RandrMonitor(Connection& c);

    // Whether `event` is RandR's; then it has been taken in.
    bool take(XEvent& event);

    // The root was configured (the screen's size changed).
    void root_configured(XEvent& event);

    // Screen px.
    ScreenRect monitor() const;

private:
    Connection& c_;
    int events_ = -1;  // RandR's first event code; -1 without RandR's monitor list (1.5)
};

}  // namespace x11

#endif
