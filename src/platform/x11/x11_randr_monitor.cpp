/*
 * Finds the monitor to use through RandR and falls back to the connection's screen. The
 * constructor sets the first event code only when the monitor list can be used, and the other
 * methods take that code as the sign for it. Built without RandR, the fallback is all that
 * remains.
 */
#include "platform/x11/x11_randr_monitor.h"

#ifdef HOP_HAVE_X11

#ifdef HOP_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif

#include <vector>

#include "platform/x11/x11_desktop.h"

namespace x11 {

RandrMonitor::RandrMonitor(Connection& c) : c_(c) {
#ifdef HOP_HAVE_XRANDR
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (XRRQueryExtension(c_.display, &event_base, &error_base) && XRRQueryVersion(c_.display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        events_ = event_base;
        XRRSelectInput(c_.display, c_.root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
#endif
}

bool RandrMonitor::take(XEvent& event) {
#ifdef HOP_HAVE_XRANDR
    // RandR's events occupy a block of RRNumberEvents codes from the first one, which the server
    // assigns at run time.
    if (events_ >= 0 && event.type >= events_ && event.type < events_ + RRNumberEvents) {
        XRRUpdateConfiguration(&event);  // keeps the connection's screen size current
        return true;
    }
#endif
    (void)event;
    return false;
}

void RandrMonitor::root_configured([[maybe_unused]] XEvent& event) {
#ifdef HOP_HAVE_XRANDR
    XRRUpdateConfiguration(&event);
#endif
}

ScreenRect RandrMonitor::monitor() const {
#ifdef HOP_HAVE_XRANDR
    if (events_ >= 0) {
        int count = 0;
        // True asks for active monitors only.
        XRRMonitorInfo* found = XRRGetMonitors(c_.display, c_.root, True, &count);
        std::vector<MonitorInfo> monitors;
        for (int i = 0; i < count; ++i)
            monitors.push_back({{found[i].x, found[i].y, found[i].width, found[i].height}, found[i].primary != 0});
        if (found != nullptr) XRRFreeMonitors(found);
        // No monitors, or an empty choice, leads on to the whole screen.
        if (ScreenRect m = choose_monitor(monitors); !m.empty()) return m;
    }
#endif
    return c_.screen();
}

}  // namespace x11

#endif
