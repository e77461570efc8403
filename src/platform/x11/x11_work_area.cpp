/*
 * Reads the work area from two root properties and recognizes the events that call for a new read.
 */
#include "platform/x11/x11_work_area.h"

#ifdef HOP_HAVE_X11

#include <X11/Xatom.h>

#include "platform/x11/x11_desktop.h"

namespace x11 {

WorkArea::WorkArea(Connection& c) : c_(c) {
    const auto a = c_.atoms<2>({"_NET_WORKAREA", "_NET_CURRENT_DESKTOP"});
    workarea_ = a[0];
    current_desktop_ = a[1];
}

bool WorkArea::changes_with(const XPropertyEvent& event) const {
    return event.window == c_.root && (event.atom == workarea_ || event.atom == current_desktop_);
}

ScreenRect WorkArea::read() const {
    const auto current = c_.property(c_.root, current_desktop_, XA_CARDINAL);
    // The property lists one area per desktop, so an index is needed; without a current desktop
    // the first counts.
    return work_area_of(c_.property(c_.root, workarea_, XA_CARDINAL), current.empty() ? 0 : current[0]);
}

}  // namespace x11

#endif
