#pragma once
// The desktop's scale: Xft.dpi from the root's resource database (RESOURCE_MANAGER) over 96; 1
// when unset, and under Xwayland, whose compositor scales the stage itself.

#ifdef HOP_HAVE_X11

#include <string>

#include "platform/x11/x11_connection.h"

namespace x11 {

class DesktopScale {
public:
    explicit DesktopScale(Connection& c) : c_(c), xwayland_(c.xwayland()) {}

    // Whether the property change `event` changes the scale: the root's resource database.
    bool changes_with(const XPropertyEvent& event) const;

    double read() const;

private:
    // The resource database, read afresh; empty when none is set.
    std::string _resources() const;

    Connection& c_;
    bool xwayland_ = false;  // the X server is Xwayland
};

}  // namespace x11

#endif
