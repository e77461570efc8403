#pragma once
// Without _NET_WORKAREA the work area comes from the struts of the mapped top-level windows, as a
// bar that sets only _NET_WM_STRUT_PARTIAL announces itself. While the struts count, the root's
// children coming and going matter, and so do the struts of the windows read; menus and tooltips
// come and go all the time, so only a new work area counts as a change.

#ifdef HOP_HAVE_X11

#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_heard_windows.h"
#include "platform/x11/x11_randr_monitor.h"

namespace x11 {

class StrutFallback {
public:
    StrutFallback(Connection& c, HeardWindows& heard, const RandrMonitor& monitor);

    bool on() const { return on_; }

    // Whether `atom` names a strut property (_NET_WM_STRUT_PARTIAL or _NET_WM_STRUT).
    bool is_strut(Atom atom) const { return atom == strut_partial_ || atom == strut_; }

    // A top-level window came or went, or a strut changed.
    void moved() { moved_ = true; }

    // Whether the struts make another work area than at the last read (then it is read afresh).
    bool changed();

    // Counts the struts when the window manager names no work area (`needed`), and then answers
    // their work area (root px); empty otherwise.
    ScreenRect read(bool needed);

private:
    ScreenRect _area();

    // Hears top-level windows come and go while the struts count (`on`), and nothing of them else.
    void _count(bool on);

    // The struts of the mapped top-level windows: those of the root's children and, as a window
    // manager puts each client into a frame of its own, of the frames' children. Each window read
    // is heard from then on, so that a strut set or changed later counts.
    std::vector<std::vector<long>> _struts();

    std::vector<Window> _children(Window parent) const;

    Connection& c_;
    HeardWindows& heard_;
    const RandrMonitor& monitor_;
    Atom strut_partial_ = None, strut_ = None;
    bool on_ = false;     // the struts count: the window manager names no work area
    bool moved_ = false;  // a top-level window came or went, or a strut changed, since the last look
    ScreenRect area_;     // the work area the struts made at the last look
};

}  // namespace x11

#endif
