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

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#ifdef HOP_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif
#ifdef HOP_HAVE_XSS
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#endif

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "platform/scale.h"
#include "platform/x11/x11_trap.h"

namespace {

const char* const SELECTION = "_HOPLARKETTE_RUNNING";  // owned by the running circus of a display

// The display connection the desktop operations share; it closes with the last of them.
struct Connection {
    Display* display = nullptr;
    Window root = None;

    explicit Connection(Display* d) : display(d), root(DefaultRootWindow(d)) {}

    // Whether the X server is Xwayland, whose compositor does what an X server does elsewhere
    // (scaling, blanking).
    bool xwayland() const {
        int opcode = 0, first_event = 0, first_error = 0;
        return XQueryExtension(display, "XWAYLAND", &opcode, &first_event, &first_error) != 0;
    }
    ~Connection() { XCloseDisplay(display); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The 32-bit values of a window property of `type`; empty when it is absent or of another kind.
    std::vector<long> property(Window window, Atom name, Atom type) const {
        constexpr long MOST = 1024;  // 32-bit values read at most: 256 desktops of work areas
        std::vector<long> values;
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, name, 0, MOST, False, type, &actual, &format, &count, &left,
                               &data) == Success &&
            data != nullptr) {
            if (actual == type && format == 32) {
                const auto* v = reinterpret_cast<const long*>(data);  // Xlib hands format 32 as longs
                values.assign(v, v + count);
            }
            XFree(data);
        }
        return values;
    }

    ScreenRect screen() const {
        const int number = DefaultScreen(display);
        return {0, 0, DisplayWidth(display, number), DisplayHeight(display, number)};
    }
};

// The windows other than the root whose changes the connection hears: the active window (its
// properties and structure, for the full-screen test) and the windows whose struts were read
// (their properties). A window that is both is heard for both.
class HeardWindows {
public:
    explicit HeardWindows(Connection& c) : c_(c) {}

    Window active() const { return active_; }

    // Hears `window` as the active one, and the one before no longer as such.
    void set_active(Window window) {
        if (window == active_) return;
        x11::trapped(c_.display, [&] {
            if (active_ != None) XSelectInput(c_.display, active_, _strut(active_) ? PropertyChangeMask : NoEventMask);
            if (window != None) XSelectInput(c_.display, window, PropertyChangeMask | StructureNotifyMask);
        });
        active_ = window;
    }

    // Hears property changes of `windows` and no longer of those heard before for their struts.
    void set_struts(std::vector<Window> windows) {
        std::sort(windows.begin(), windows.end());
        x11::trapped(c_.display, [&] {
            for (Window w : struts_)
                if (w != active_ && !std::binary_search(windows.begin(), windows.end(), w))
                    XSelectInput(c_.display, w, NoEventMask);
            for (Window w : windows)
                if (w != active_ && !_strut(w)) XSelectInput(c_.display, w, PropertyChangeMask);
        });
        struts_ = std::move(windows);
    }

private:
    bool _strut(Window w) const { return std::binary_search(struts_.begin(), struts_.end(), w); }

    Connection& c_;
    Window active_ = None;
    std::vector<Window> struts_;  // ascending
};

// The primary monitor from RandR's monitor list (RandR 1.5), else the whole screen; RandR's
// events keep the connection's idea of the screen current.
class RandrMonitor {
public:
    explicit RandrMonitor(Connection& c) : c_(c) {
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

    // Whether `event` is RandR's; then it has been taken in.
    bool take(XEvent& event) {
#ifdef HOP_HAVE_XRANDR
        if (events_ >= 0 && event.type >= events_ && event.type < events_ + RRNumberEvents) {
            XRRUpdateConfiguration(&event);  // keeps the connection's screen size current
            return true;
        }
#endif
        (void)event;
        return false;
    }

    // The root was configured (the screen's size changed).
    void root_configured([[maybe_unused]] XEvent& event) {
#ifdef HOP_HAVE_XRANDR
        XRRUpdateConfiguration(&event);
#endif
    }

    ScreenRect monitor() const {
#ifdef HOP_HAVE_XRANDR
        if (events_ >= 0) {
            int count = 0;
            XRRMonitorInfo* found = XRRGetMonitors(c_.display, c_.root, True, &count);
            std::vector<MonitorInfo> monitors;
            for (int i = 0; i < count; ++i)
                monitors.push_back({{found[i].x, found[i].y, found[i].width, found[i].height}, found[i].primary != 0});
            if (found != nullptr) XRRFreeMonitors(found);
            if (ScreenRect m = choose_monitor(monitors); !m.empty()) return m;
        }
#endif
        return c_.screen();
    }

private:
    Connection& c_;
    int events_ = -1;  // RandR's first event code; -1 without RandR's monitor list (1.5)
};

// The window manager's work area of the current desktop (_NET_WORKAREA).
class WorkArea {
public:
    Atom workarea = None, current_desktop = None;

    explicit WorkArea(Connection& c) : c_(c) {}

    // Whether a change of the root's property `atom` changes the work area.
    bool changes_with(Atom atom) const { return atom == workarea || atom == current_desktop; }

    // Empty when the window manager names none.
    ScreenRect read() const {
        const auto current = c_.property(c_.root, current_desktop, XA_CARDINAL);
        return work_area_of(c_.property(c_.root, workarea, XA_CARDINAL), current.empty() ? 0 : current[0]);
    }

private:
    Connection& c_;
};

// Without _NET_WORKAREA the work area comes from the struts of the mapped top-level windows, as a
// bar that sets only _NET_WM_STRUT_PARTIAL announces itself. While the struts count, the root's
// children coming and going matter, and so do the struts of the windows read; menus and tooltips
// come and go all the time, so only a new work area counts as a change.
class StrutFallback {
public:
    Atom strut_partial = None, strut = None;

    StrutFallback(Connection& c, HeardWindows& heard, const RandrMonitor& monitor)
        : c_(c), heard_(heard), monitor_(monitor) {}

    bool on() const { return on_; }

    // A top-level window came or went, or a strut changed.
    void moved() { moved_ = true; }

    // Whether the struts make another work area than at the last read (then it is read afresh).
    bool changed() {
        return std::exchange(moved_, false) && on_ && _area() != area_;
    }

    // Counts the struts when the window manager names no work area (`needed`), and then answers
    // their work area; empty otherwise.
    ScreenRect read(bool needed) {
        _count(needed);
        if (!on_) return {};
        return area_ = _area();
    }

private:
    ScreenRect _area() {
        const ScreenRect screen = c_.screen();
        return work_area_from_struts(monitor_.monitor(), screen.width, screen.height, _struts());
    }

    // Hears top-level windows come and go while the struts count (`on`), and nothing of them else.
    void _count(bool on) {
        if (on == on_) return;
        on_ = on;
        long mask = PropertyChangeMask | StructureNotifyMask;
        if (on) mask |= SubstructureNotifyMask;
        XSelectInput(c_.display, c_.root, mask);
        if (!on) heard_.set_struts({});
    }

    // The struts of the mapped top-level windows: those of the root's children and, as a window
    // manager puts each client into a frame of its own, of the frames' children. Each window read
    // is heard from then on, so that a strut set or changed later counts.
    std::vector<std::vector<long>> _struts() {
        std::vector<std::vector<long>> found;
        std::vector<Window> read;
        x11::trapped(c_.display, [&] {
            const auto strut_of = [&](Window w) {
                read.push_back(w);
                auto v = c_.property(w, strut_partial, XA_CARDINAL);
                if (v.size() < 12) v = c_.property(w, strut, XA_CARDINAL);
                return v;
            };
            const auto mapped = [&](Window w) {
                XWindowAttributes a;
                return XGetWindowAttributes(c_.display, w, &a) != 0 && a.map_state == IsViewable;
            };
            for (Window top : _children(c_.root)) {
                if (auto v = strut_of(top); v.size() >= 4) {
                    if (mapped(top)) found.push_back(std::move(v));
                    continue;
                }
                for (Window client : _children(top))
                    if (auto v = strut_of(client); v.size() >= 4 && mapped(client)) found.push_back(std::move(v));
            }
        });
        heard_.set_struts(std::move(read));
        return found;
    }

    std::vector<Window> _children(Window parent) const {
        Window root_back = None, parent_back = None, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> list;
        if (XQueryTree(c_.display, parent, &root_back, &parent_back, &children, &count) != 0 && children != nullptr) {
            list.assign(children, children + count);
            XFree(children);
        }
        return list;
    }

    Connection& c_;
    HeardWindows& heard_;
    const RandrMonitor& monitor_;
    bool on_ = false;     // the struts count: the window manager names no work area
    bool moved_ = false;  // a top-level window came or went, or a strut changed, since the last look
    ScreenRect area_;     // the work area the struts made at the last look
};

// Whether the active window (_NET_ACTIVE_WINDOW) is full screen (_NET_WM_STATE) on a monitor; the
// active window is heard from then on.
class FullScreenTest {
public:
    Atom active_window = None, wm_state = None, fullscreen = None;

    FullScreenTest(Connection& c, HeardWindows& heard) : c_(c), heard_(heard) {}

    bool operator()(const ScreenRect& monitor) {
        const auto active = c_.property(c_.root, active_window, XA_WINDOW);
        const Window window = active.empty() ? None : static_cast<Window>(active[0]);
        heard_.set_active(window);
        if (window == None) return false;
        bool full = false;
        ScreenRect at;
        const bool ok = x11::trapped(c_.display, [&] {
            const auto states = c_.property(window, wm_state, XA_ATOM);
            full = std::find(states.begin(), states.end(), static_cast<long>(fullscreen)) != states.end();
            XWindowAttributes attributes;
            if (!full || XGetWindowAttributes(c_.display, window, &attributes) == 0) return;
            int x = 0, y = 0;
            Window child = None;
            XTranslateCoordinates(c_.display, window, c_.root, 0, 0, &x, &y, &child);
            at = {x, y, attributes.width, attributes.height};
        });
        if (!ok || !full) return false;
        // Full screen on the stage's monitor: the window covers that monitor's middle.
        return monitor.empty() || contains(at, monitor.x + monitor.width / 2, monitor.y + monitor.height / 2);
    }

private:
    Connection& c_;
    HeardWindows& heard_;
};

// Whether the screen is blanked: the screen saver's state, kept current by its events, and the
// display's DPMS power level, asked at each look (one round trip) as DPMS tells of no change.
// Xwayland is not asked: its screen saver counts only the input of X clients, while the user may
// be busy with native windows, and the compositor blanks the screen without it.
class ScreenBlank {
public:
    explicit ScreenBlank([[maybe_unused]] Connection& c) : c_(c) {
#ifdef HOP_HAVE_XSS
        if (c_.xwayland()) return;
        int error_base = 0;
        if (XScreenSaverQueryExtension(c_.display, &events_, &error_base)) {
            XScreenSaverSelectInput(c_.display, c_.root, ScreenSaverNotifyMask);
            if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
                if (XScreenSaverQueryInfo(c_.display, c_.root, info)) saver_state_ = info->state;
                XFree(info);
            }
        } else {
            events_ = -1;
        }
        int dpms_events = 0, dpms_errors = 0;
        dpms_ = DPMSQueryExtension(c_.display, &dpms_events, &dpms_errors) && DPMSCapable(c_.display);
        power_changed();
#endif
    }

    // Whether `event` is the screen saver's; then its state has been taken in.
    bool take([[maybe_unused]] const XEvent& event) {
#ifdef HOP_HAVE_XSS
        if (events_ >= 0 && event.type == events_ + ScreenSaverNotify) {
            saver_state_ = reinterpret_cast<const XScreenSaverNotifyEvent&>(event).state;
            return true;
        }
#endif
        return false;
    }

    // Asks the display's power level afresh; whether it differs from the last look.
    bool power_changed() {
#ifdef HOP_HAVE_XSS
        if (!dpms_) return false;
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        if (!DPMSInfo(c_.display, &level, &enabled)) enabled = False;
        const bool down = screen_blanked(0, enabled != False, level);
        return std::exchange(powered_down_, down) != down;
#else
        return false;
#endif
    }

    bool on() const { return powered_down_ || screen_blanked(saver_state_, false, 0); }

private:
    [[maybe_unused]] Connection& c_;
    int events_ = -1;           // the screen saver's first event code; -1 without the extension
    int saver_state_ = 0;       // MIT-SCREEN-SAVER's state: off
    bool dpms_ = false;         // the server can power the display down
    bool powered_down_ = false; // DPMS holds the display in standby, suspend or off
};

// The one running circus as the owner of a selection: it ends with the process's connection, so
// a crash leaves nothing behind. The selection only says that the circus runs; it converts to
// nothing.
class InstanceSelection {
public:
    Atom selection = None;

    explicit InstanceSelection(Connection& c) : c_(c) {}

    // The server is grabbed between asking for the owner and taking the selection, so of two
    // starts at the same moment only one wins.
    bool claim() {
        if (owner_ == None)
            owner_ = XCreateWindow(c_.display, c_.root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0,
                                   nullptr);
        XGrabServer(c_.display);
        const Window current = XGetSelectionOwner(c_.display, selection);
        if (current == None) XSetSelectionOwner(c_.display, selection, owner_, CurrentTime);
        XUngrabServer(c_.display);
        return (current == None || current == owner_) && XGetSelectionOwner(c_.display, selection) == owner_;
    }

    void refuse(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = None;
        reply.xselection.time = request.time;
        x11::trapped(c_.display, [&] { XSendEvent(c_.display, request.requestor, False, NoEventMask, &reply); });
    }

private:
    Connection& c_;
    Window owner_ = None;  // holds the selection while this process runs
};

// The desktop's scale: Xft.dpi from the root's resource database (RESOURCE_MANAGER) over 96; 1
// when unset, and under Xwayland, whose compositor scales the stage itself.
class DesktopScale {
public:
    explicit DesktopScale(Connection& c) : c_(c), xwayland_(c.xwayland()) {}

    // Whether a change of the root's property `atom` changes the scale.
    static bool changes_with(Atom atom) { return atom == XA_RESOURCE_MANAGER; }

    double read() const { return x11_scale(_resources(), xwayland_); }

private:
    // The resource database, read afresh; empty when none is set.
    std::string _resources() const {
        constexpr long MOST = 1 << 18;  // 32-bit units read at most: 1 MiB of resources
        std::string text;
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(c_.display, c_.root, XA_RESOURCE_MANAGER, 0, MOST, False, XA_STRING, &actual, &format,
                               &count, &left, &data) == Success &&
            data != nullptr) {
            if (actual == XA_STRING && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        return text;
    }

    Connection& c_;
    bool xwayland_ = false;  // the X server is Xwayland
};

// The operations together on one connection, and its events: each event goes to the job it
// concerns, and desktop.changed() answers whether any of them changed what the desktop reads.
struct X11Desktop {
    Connection connection;
    HeardWindows heard{connection};
    RandrMonitor randr{connection};
    WorkArea work_area{connection};
    StrutFallback struts{connection, heard, randr};
    FullScreenTest full_screen{connection, heard};
    ScreenBlank blank{connection};
    InstanceSelection instance{connection};
    DesktopScale scale{connection};
    bool changed = true;  // nothing has been read yet

    explicit X11Desktop(Display* display) : connection(display) {}

    // Takes in the queued events without waiting and notes whether any of them matters.
    void drain() {
        Display* display = connection.display;
        const Window root = connection.root;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (randr.take(event) || blank.take(event)) {
                changed = true;
                continue;
            }
            switch (event.type) {
                case PropertyNotify: {
                    const Atom a = event.xproperty.atom;
                    if (event.xproperty.window == root
                            ? (work_area.changes_with(a) || a == full_screen.active_window ||
                               DesktopScale::changes_with(a))
                            : a == full_screen.wm_state)
                        changed = true;
                    if (a == struts.strut_partial || a == struts.strut) struts.moved();
                    break;
                }
                case ConfigureNotify:
                    // Top-level windows moving, heard while the struts count, change no strut.
                    if (event.xconfigure.event == root && event.xconfigure.window != root) break;
                    if (event.xconfigure.window == root) randr.root_configured(event);
                    changed = true;  // the screen, or the active window moved
                    break;
                case MapNotify:
                case UnmapNotify:
                case DestroyNotify:
                    // The active window came or went; or, heard on the root while the struts count,
                    // a top-level window did.
                    if (event.xany.window == root)
                        struts.moved();
                    else
                        changed = true;
                    break;
                case SelectionRequest: instance.refuse(event.xselectionrequest); break;
                default: break;
            }
        }
    }

    bool desktop_changed() {
        drain();
        if (struts.changed()) changed = true;
        if (blank.power_changed()) changed = true;
        return std::exchange(changed, false);
    }

    Desktop desktop() {
        Desktop d;
        d.monitor = randr.monitor();
        d.work_area = work_area.read();
        if (const ScreenRect from_struts = struts.read(d.work_area.empty()); struts.on()) d.work_area = from_struts;
        d.scale = scale.read();
        return d;
    }
};

}  // namespace

bool add_x11_desktop(Platform& platform, const char* display_name) {
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr) return false;

    std::array<char*, 8> names = {const_cast<char*>("_NET_WORKAREA"),      const_cast<char*>("_NET_CURRENT_DESKTOP"),
                                  const_cast<char*>("_NET_ACTIVE_WINDOW"), const_cast<char*>("_NET_WM_STATE"),
                                  const_cast<char*>("_NET_WM_STATE_FULLSCREEN"), const_cast<char*>(SELECTION),
                                  const_cast<char*>("_NET_WM_STRUT_PARTIAL"), const_cast<char*>("_NET_WM_STRUT")};
    std::array<Atom, 8> atoms{};
    XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, atoms.data());
    // The root's ConfigureNotify also tells of RandR monitors added or removed.
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask | StructureNotifyMask);

    auto desk = std::make_shared<X11Desktop>(display);
    desk->work_area.workarea = atoms[0];
    desk->work_area.current_desktop = atoms[1];
    desk->full_screen.active_window = atoms[2];
    desk->full_screen.wm_state = atoms[3];
    desk->full_screen.fullscreen = atoms[4];
    desk->instance.selection = atoms[5];
    desk->struts.strut_partial = atoms[6];
    desk->struts.strut = atoms[7];
    XFlush(display);

    platform.desktop.read = [desk] { return desk->desktop(); };
    platform.desktop.changed = [desk] { return desk->desktop_changed(); };
    platform.desktop.full_screen = [desk](const ScreenRect& monitor) { return desk->full_screen(monitor); };
    platform.desktop.unseen = [desk] { return desk->blank.on(); };
    platform.instance.claim = [desk] { return desk->instance.claim(); };
    return true;
}

#endif
