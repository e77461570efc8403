#include "platform/x11/x11_desktop.h"

#include <algorithm>
#include <utility>

ScreenRect choose_monitor(const std::vector<MonitorInfo>& monitors) {
    for (const MonitorInfo& m : monitors)
        if (m.primary) return m.rect;
    return monitors.empty() ? ScreenRect{} : monitors.front().rect;
}

ScreenRect work_area_of(const std::vector<long>& values, long current) {
    constexpr long PER_DESKTOP = 4;  // x, y, width, height
    if (current < 0 || (current + 1) * PER_DESKTOP > static_cast<long>(values.size())) return {};
    const auto at = [&](long i) { return static_cast<int>(values[static_cast<std::size_t>(current * PER_DESKTOP + i)]); };
    return {at(0), at(1), at(2), at(3)};
}

ScreenRect work_area_from_struts(const ScreenRect& monitor, int screen_w, int screen_h,
                                 const std::vector<std::vector<long>>& struts) {
    int left = monitor.x, top = monitor.y, right = monitor.right(), bottom = monitor.bottom();
    bool reserved = false;
    for (const auto& v : struts) {
        if (v.size() != 4 && v.size() < 12) continue;
        const bool partial = v.size() >= 12;
        // The i-th value in px, held to [0, 2^20] against nonsense.
        const auto at = [&](std::size_t i) { return static_cast<int>(std::clamp(v[i], 0L, 1L << 20)); };
        // The band along each edge, in root px; a range [start, end] is inclusive, and 0 to 0 (as
        // some window managers write it for their bars) stands for the whole edge.
        const auto range = [&](std::size_t start, int whole) {
            if (!partial || (v[start] == 0 && v[start + 1] == 0)) return std::pair{0, whole};
            return std::pair{at(start), at(start + 1) + 1};
        };
        const auto [ly0, ly1] = range(4, screen_h);
        const auto [ry0, ry1] = range(6, screen_h);
        const auto [tx0, tx1] = range(8, screen_w);
        const auto [bx0, bx1] = range(10, screen_w);
        const ScreenRect bands[] = {{0, ly0, at(0), ly1 - ly0},
                                    {screen_w - at(1), ry0, at(1), ry1 - ry0},
                                    {tx0, 0, tx1 - tx0, at(2)},
                                    {bx0, screen_h - at(3), bx1 - bx0, at(3)}};
        for (int edge = 0; edge < 4; ++edge) {
            const ScreenRect hit = intersect(bands[edge], monitor);
            if (hit.empty()) continue;
            reserved = true;
            if (edge == 0) left = std::max(left, hit.right());
            if (edge == 1) right = std::min(right, hit.x);
            if (edge == 2) top = std::max(top, hit.bottom());
            if (edge == 3) bottom = std::min(bottom, hit.y);
        }
    }
    if (!reserved) return {};
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

bool screen_blanked(int saver_state, bool dpms_enabled, int power_level) {
    constexpr int SAVER_ON = 1, SAVER_CYCLE = 2;  // MIT-SCREEN-SAVER's states
    constexpr int POWER_ON = 0;                   // DPMS's level of a lit display
    return saver_state == SAVER_ON || saver_state == SAVER_CYCLE || (dpms_enabled && power_level != POWER_ON);
}

#ifdef HOP_HAVE_X11

#include <X11/Xlib.h>

#include <memory>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop_scale.h"
#include "platform/x11/x11_full_screen.h"
#include "platform/x11/x11_heard_windows.h"
#include "platform/x11/x11_instance_selection.h"
#include "platform/x11/x11_randr_monitor.h"
#include "platform/x11/x11_screen_blank.h"
#include "platform/x11/x11_strut_fallback.h"
#include "platform/x11/x11_work_area.h"

namespace {

// The operations together on one connection, and its events: each event goes to the job it
// concerns, and desktop.changed() answers whether any of them changed what the desktop reads.
class X11Desktop {
public:
    explicit X11Desktop(Display* display) : connection_(display) {}

    bool desktop_changed() {
        _drain();
        if (struts_.changed()) changed_ = true;
        if (blank_.power_changed()) changed_ = true;
        return std::exchange(changed_, false);
    }

    Desktop desktop() {
        Desktop d;
        d.monitor = randr_.monitor();
        d.work_area = work_area_.read();
        if (const ScreenRect from_struts = struts_.read(d.work_area.empty()); struts_.on()) d.work_area = from_struts;
        d.scale = scale_.read();
        return d;
    }

    bool full_screen(const ScreenRect& monitor) { return full_screen_(monitor); }
    bool unseen() const { return blank_.on(); }
    bool claim() { return instance_.claim(); }

private:
    // Takes in the queued events without waiting and notes whether any of them matters.
    void _drain() {
        Display* display = connection_.display;
        const Window root = connection_.root;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (randr_.take(event) || blank_.take(event)) {
                changed_ = true;
                continue;
            }
            switch (event.type) {
                case PropertyNotify: {
                    const XPropertyEvent& p = event.xproperty;
                    if (work_area_.changes_with(p) || full_screen_.changes_with(p) || scale_.changes_with(p))
                        changed_ = true;
                    if (struts_.is_strut(p.atom)) struts_.moved();
                    break;
                }
                case ConfigureNotify:
                    // Top-level windows moving, heard while the struts count, change no strut.
                    if (event.xconfigure.event == root && event.xconfigure.window != root) break;
                    if (event.xconfigure.window == root) randr_.root_configured(event);
                    changed_ = true;  // the screen, or the active window moved
                    break;
                case MapNotify:
                case UnmapNotify:
                case DestroyNotify:
                    // The active window came or went; or, heard on the root while the struts count,
                    // a top-level window did.
                    if (event.xany.window == root)
                        struts_.moved();
                    else
                        changed_ = true;
                    break;
                case SelectionRequest: instance_.refuse(event.xselectionrequest); break;
                default: break;
            }
        }
    }

    x11::Connection connection_;
    x11::HeardWindows heard_{connection_};
    x11::RandrMonitor randr_{connection_};
    x11::WorkArea work_area_{connection_};
    x11::StrutFallback struts_{connection_, heard_, randr_};
    x11::FullScreenTest full_screen_{connection_, heard_};
    x11::ScreenBlank blank_{connection_};
    x11::InstanceSelection instance_{connection_};
    x11::DesktopScale scale_{connection_};
    bool changed_ = true;  // nothing has been read yet
};

}  // namespace

bool add_x11_desktop(Platform& platform, const char* display_name) {
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr) return false;

    // The root's ConfigureNotify also tells of RandR monitors added or removed.
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask | StructureNotifyMask);
    auto desk = std::make_shared<X11Desktop>(display);  // each part interns its atoms
    XFlush(display);

    platform.desktop.read = [desk] { return desk->desktop(); };
    platform.desktop.changed = [desk] { return desk->desktop_changed(); };
    platform.desktop.full_screen = [desk](const ScreenRect& monitor) { return desk->full_screen(monitor); };
    platform.desktop.unseen = [desk] { return desk->unseen(); };
    platform.instance.claim = [desk] { return desk->claim(); };
    return true;
}

#endif
