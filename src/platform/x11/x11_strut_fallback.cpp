/*
 * Works out a work area from the struts of single windows. read() switches the counting on or off
 * and stores the area; moved() only sets a flag, which changed() consumes before it compares a
 * fresh area with the stored one. Each walk over the windows also renews the list in HeardWindows.
 */
#include "platform/x11/x11_strut_fallback.h"

#ifdef HOP_HAVE_X11

#include <X11/Xatom.h>

#include <utility>

#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_trap.h"

namespace x11 {

StrutFallback::StrutFallback(Connection& c, HeardWindows& heard, const RandrMonitor& monitor)
    : c_(c), heard_(heard), monitor_(monitor) {
    const auto a = c_.atoms<2>({"_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"});
    strut_partial_ = a[0];
    strut_ = a[1];
}

// The flag is cleared even while the struts do not count, and the costly walk runs only when it
// was set. The stored area stays as it was until read() is called.
bool StrutFallback::changed() { return std::exchange(moved_, false) && on_ && _area() != area_; }

ScreenRect StrutFallback::read(bool needed) {
    _count(needed);
    if (!on_) return {};
    return area_ = _area();
}

ScreenRect StrutFallback::_area() {
    const ScreenRect screen = c_.screen();
    return work_area_from_struts(monitor_.monitor(), screen.width, screen.height, _struts());
}

void StrutFallback::_count(bool on) {
    if (on == on_) return;
    on_ = on;
    // The mask replaces the earlier one on the root, so the two basic events must be named again
    // in both cases.
    long mask = PropertyChangeMask | StructureNotifyMask;
    if (on) mask |= SubstructureNotifyMask;
    XSelectInput(c_.display, c_.root, mask);
    if (!on) heard_.set_struts({});
}

std::vector<std::vector<long>> StrutFallback::_struts() {
    std::vector<std::vector<long>> found;
    std::vector<Window> read;
    trapped(c_.display, [&] {
        const auto strut_of = [&](Window w) {
            // Noted before its strut is known, so a window without one is heard as well.
            read.push_back(w);
            auto v = c_.property(w, strut_partial_, XA_CARDINAL);
            // A partial strut needs 12 values; a shorter or missing one gives way to the plain
            // strut of 4.
            if (v.size() < 12) v = c_.property(w, strut_, XA_CARDINAL);
            return v;
        };
        const auto mapped = [&](Window w) {
            XWindowAttributes a;
            return XGetWindowAttributes(c_.display, w, &a) != 0 && a.map_state == IsViewable;
        };
        for (Window top : _children(c_.root)) {
            if (auto v = strut_of(top); v.size() >= 4) {
                if (mapped(top)) found.push_back(std::move(v));
                // A top-level window with a strut of its own is not searched further, even when it
                // is unmapped.
                continue;
            }
            for (Window client : _children(top))
                if (auto v = strut_of(client); v.size() >= 4 && mapped(client)) found.push_back(std::move(v));
        }
    });
    // Called once the trap is lifted, because set_struts() sets a trap itself and both share one
    // error count.
    heard_.set_struts(std::move(read));
    return found;
}

std::vector<Window> StrutFallback::_children(Window parent) const {
    Window root_back = None, parent_back = None, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    if (XQueryTree(c_.display, parent, &root_back, &parent_back, &children, &count) != 0 && children != nullptr) {
        list.assign(children, children + count);
        XFree(children);
    }
    return list;
}

}  // namespace x11

#endif
