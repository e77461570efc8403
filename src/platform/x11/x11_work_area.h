#pragma once
// The window manager's work area of the current desktop (_NET_WORKAREA).

#ifdef HOP_HAVE_X11

#include "platform/x11/x11_connection.h"

namespace x11 {

class WorkArea {
public:
    explicit WorkArea(Connection& c);

    // Whether the property change `event` changes the work area: a root property of it.
    bool changes_with(const XPropertyEvent& event) const;

    // Root px; empty when the window manager names none.
    ScreenRect read() const;

private:
    Connection& c_;
    Atom workarea_ = None, current_desktop_ = None;
};

}  // namespace x11

#endif
