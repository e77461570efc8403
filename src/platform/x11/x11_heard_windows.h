#pragma once
// The windows other than the root whose changes the desktop's connection hears: the active window
// (its properties and structure, for the full-screen test) and the windows whose struts were read
// (their properties). A window that is both is heard for both.

#ifdef HOP_HAVE_X11

#include <vector>

#include "platform/x11/x11_connection.h"

namespace x11 {

class HeardWindows {
public:
    explicit HeardWindows(Connection& c) : c_(c) {}

    Window active() const { return active_; }

    // Hears `window` as the active one, and the one before no longer as such.
    void set_active(Window window);

    // Hears property changes of `windows` and no longer of those heard before for their struts.
    void set_struts(std::vector<Window> windows);

private:
    bool _strut(Window w) const;

    Connection& c_;
    Window active_ = None;
    std::vector<Window> struts_;  // ascending
};

}  // namespace x11

#endif
