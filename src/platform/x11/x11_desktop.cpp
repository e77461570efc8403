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

#ifdef HOP_HAVE_X11

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#ifdef HOP_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "platform/scale.h"
#include "platform/x11/x11_trap.h"

namespace {

const char* const SELECTION = "_HOPLARKETTE_RUNNING";  // owned by the running circus of a display

// The 32-bit values of a window property of `type`; empty when it is absent or of another kind.
std::vector<long> read_property(Display* display, Window window, Atom name, Atom type) {
    constexpr long MOST = 1024;  // 32-bit values read at most: 256 desktops of work areas
    std::vector<long> values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, MOST, False, type, &actual, &format, &count, &left, &data) ==
            Success &&
        data != nullptr) {
        if (actual == type && format == 32) {
            const auto* v = reinterpret_cast<const long*>(data);  // Xlib hands format 32 as longs
            values.assign(v, v + count);
        }
        XFree(data);
    }
    return values;
}

// The root window's resource database (RESOURCE_MANAGER), read afresh; empty when none is set.
std::string read_resources(Display* display, Window root) {
    constexpr long MOST = 1 << 18;  // 32-bit units read at most: 1 MiB of resources
    std::string text;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, XA_RESOURCE_MANAGER, 0, MOST, False, XA_STRING, &actual, &format, &count,
                           &left, &data) == Success &&
        data != nullptr) {
        if (actual == XA_STRING && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

struct X11Desktop {
    Display* display = nullptr;
    Window root = None;
    int randr_events = -1;  // RandR's first event code; -1 without RandR's monitor list (1.5)
    Atom workarea = None, current_desktop = None, active_window = None, wm_state = None, fullscreen = None,
         selection = None, strut_partial = None, strut = None;
    Window watched = None;  // the active window whose changes this connection hears
    // Without _NET_WORKAREA the work area comes from the struts of the mapped top-level windows:
    // then the root's children coming and going matter, and so do the struts of these windows.
    bool from_struts = false;
    bool struts_moved = false;  // a top-level window came or went, or a strut changed, since the last look
    ScreenRect strut_area;      // the work area the struts made at the last look
    std::vector<Window> strut_watched;
    Window owner = None;    // holds the selection while this process runs
    bool xwayland = false;  // the X server is Xwayland: its compositor scales the stage
    bool changed = true;    // nothing has been read yet

    ~X11Desktop() {
        if (display != nullptr) XCloseDisplay(display);
    }

    // Takes in the queued events without waiting and notes whether any of them matters.
    void _drain() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
#ifdef HOP_HAVE_XRANDR
            if (randr_events >= 0 && event.type >= randr_events && event.type < randr_events + RRNumberEvents) {
                XRRUpdateConfiguration(&event);  // keeps the connection's screen size current
                changed = true;
                continue;
            }
#endif
            switch (event.type) {
                case PropertyNotify: {
                    const Atom a = event.xproperty.atom;
                    if (event.xproperty.window == root ? (a == workarea || a == current_desktop || a == active_window ||
                                                          a == XA_RESOURCE_MANAGER)
                                                       : a == wm_state)
                        changed = true;
                    if (a == strut_partial || a == strut) struts_moved = true;
                    break;
                }
                case ConfigureNotify:
                    // Top-level windows moving, heard while the struts count, change no strut.
                    if (event.xconfigure.event == root && event.xconfigure.window != root) break;
#ifdef HOP_HAVE_XRANDR
                    if (event.xconfigure.window == root) XRRUpdateConfiguration(&event);
#endif
                    changed = true;  // the screen, or the active window moved
                    break;
                case MapNotify:
                case UnmapNotify:
                case DestroyNotify:
                    // The active window came or went; or, heard on the root while the struts count,
                    // a top-level window did.
                    (event.xany.window == root ? struts_moved : changed) = true;
                    break;
                case SelectionRequest: _refuse(event.xselectionrequest); break;
                default: break;
            }
        }
    }

    // The selection only says that the circus runs; it converts to nothing.
    void _refuse(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = None;
        reply.xselection.time = request.time;
        x11::trapped(display, [&] { XSendEvent(display, request.requestor, False, NoEventMask, &reply); });
    }

    bool _changed() {
        _drain();
        // Menus and tooltips come and go all the time: only a new work area is a change.
        if (std::exchange(struts_moved, false) && from_struts && _strut_area() != strut_area) changed = true;
        return std::exchange(changed, false);
    }

    ScreenRect _monitor() {
#ifdef HOP_HAVE_XRANDR
        if (randr_events >= 0) {
            int count = 0;
            XRRMonitorInfo* found = XRRGetMonitors(display, root, True, &count);
            std::vector<MonitorInfo> monitors;
            for (int i = 0; i < count; ++i)
                monitors.push_back({{found[i].x, found[i].y, found[i].width, found[i].height}, found[i].primary != 0});
            if (found != nullptr) XRRFreeMonitors(found);
            if (ScreenRect m = choose_monitor(monitors); !m.empty()) return m;
        }
#endif
        const int screen = DefaultScreen(display);
        return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    }

    Desktop _desktop() {
        Desktop d;
        d.monitor = _monitor();
        const auto current = read_property(display, root, current_desktop, XA_CARDINAL);
        d.work_area = work_area_of(read_property(display, root, workarea, XA_CARDINAL), current.empty() ? 0 : current[0]);
        _count_struts(d.work_area.empty());
        if (from_struts) d.work_area = strut_area = _strut_area();
        d.scale = x11_scale(read_resources(display, root), xwayland);
        return d;
    }

    ScreenRect _strut_area() {
        const int screen = DefaultScreen(display);
        return work_area_from_struts(_monitor(), DisplayWidth(display, screen), DisplayHeight(display, screen), _struts());
    }

    // Hears top-level windows come and go while the struts count (`on`), and nothing of them else.
    void _count_struts(bool on) {
        if (on == from_struts) return;
        from_struts = on;
        long mask = PropertyChangeMask | StructureNotifyMask;
        if (on) mask |= SubstructureNotifyMask;
        XSelectInput(display, root, mask);
        if (!on) _hear_struts({});
    }

    // The struts of the mapped top-level windows: those of the root's children and, as a window
    // manager puts each client into a frame of its own, of the frames' children. Each window read
    // is heard from then on, so that a strut set or changed later counts.
    std::vector<std::vector<long>> _struts() {
        std::vector<std::vector<long>> found;
        std::vector<Window> read;
        x11::trapped(display, [&] {
            const auto strut_of = [&](Window w) {
                read.push_back(w);
                auto v = read_property(display, w, strut_partial, XA_CARDINAL);
                if (v.size() < 12) v = read_property(display, w, strut, XA_CARDINAL);
                return v;
            };
            const auto mapped = [&](Window w) {
                XWindowAttributes a;
                return XGetWindowAttributes(display, w, &a) != 0 && a.map_state == IsViewable;
            };
            for (Window top : _children(root)) {
                if (auto v = strut_of(top); v.size() >= 4) {
                    if (mapped(top)) found.push_back(std::move(v));
                    continue;
                }
                for (Window client : _children(top))
                    if (auto v = strut_of(client); v.size() >= 4 && mapped(client)) found.push_back(std::move(v));
            }
        });
        _hear_struts(std::move(read));
        return found;
    }

    std::vector<Window> _children(Window parent) {
        Window root_back = None, parent_back = None, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> list;
        if (XQueryTree(display, parent, &root_back, &parent_back, &children, &count) != 0 && children != nullptr) {
            list.assign(children, children + count);
            XFree(children);
        }
        return list;
    }

    // Hears property changes of `windows` and no longer of those heard before (the active window
    // keeps what _watch asked for it).
    void _hear_struts(std::vector<Window> windows) {
        std::sort(windows.begin(), windows.end());
        x11::trapped(display, [&] {
            for (Window w : strut_watched)
                if (w != watched && !std::binary_search(windows.begin(), windows.end(), w))
                    XSelectInput(display, w, NoEventMask);
            for (Window w : windows)
                if (w != watched && !std::binary_search(strut_watched.begin(), strut_watched.end(), w))
                    XSelectInput(display, w, PropertyChangeMask);
        });
        strut_watched = std::move(windows);
    }

    // Hears the property and structure changes of `window` (and no longer of the one before).
    void _watch(Window window) {
        if (window == watched) return;
        x11::trapped(display, [&] {
            const bool heard = std::binary_search(strut_watched.begin(), strut_watched.end(), watched);
            if (watched != None) XSelectInput(display, watched, heard ? PropertyChangeMask : NoEventMask);
            if (window != None) XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
        });
        watched = window;
    }

    bool _full_screen(const ScreenRect& monitor) {
        const auto active = read_property(display, root, active_window, XA_WINDOW);
        const Window window = active.empty() ? None : static_cast<Window>(active[0]);
        _watch(window);
        if (window == None) return false;
        bool full = false;
        ScreenRect at;
        const bool ok = x11::trapped(display, [&] {
            const auto states = read_property(display, window, wm_state, XA_ATOM);
            full = std::find(states.begin(), states.end(), static_cast<long>(fullscreen)) != states.end();
            XWindowAttributes attributes;
            if (!full || XGetWindowAttributes(display, window, &attributes) == 0) return;
            int x = 0, y = 0;
            Window child = None;
            XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
            at = {x, y, attributes.width, attributes.height};
        });
        if (!ok || !full) return false;
        // Full screen on the stage's monitor: the window covers that monitor's middle.
        return monitor.empty() || contains(at, monitor.x + monitor.width / 2, monitor.y + monitor.height / 2);
    }

    // The server is grabbed between asking for the owner and taking the selection, so of two
    // starts at the same moment only one wins.
    bool _claim() {
        if (owner == None)
            owner = XCreateWindow(display, root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
        XGrabServer(display);
        const Window current = XGetSelectionOwner(display, selection);
        if (current == None) XSetSelectionOwner(display, selection, owner, CurrentTime);
        XUngrabServer(display);
        return (current == None || current == owner) && XGetSelectionOwner(display, selection) == owner;
    }
};

}  // namespace

bool add_x11_desktop(Platform& platform, const char* display_name) {
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr) return false;
    auto desk = std::make_shared<X11Desktop>();
    desk->display = display;
    desk->root = DefaultRootWindow(display);

    std::array<char*, 8> names = {const_cast<char*>("_NET_WORKAREA"),      const_cast<char*>("_NET_CURRENT_DESKTOP"),
                                  const_cast<char*>("_NET_ACTIVE_WINDOW"), const_cast<char*>("_NET_WM_STATE"),
                                  const_cast<char*>("_NET_WM_STATE_FULLSCREEN"), const_cast<char*>(SELECTION),
                                  const_cast<char*>("_NET_WM_STRUT_PARTIAL"), const_cast<char*>("_NET_WM_STRUT")};
    std::array<Atom, 8> atoms{};
    XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, atoms.data());
    desk->workarea = atoms[0];
    desk->current_desktop = atoms[1];
    desk->active_window = atoms[2];
    desk->wm_state = atoms[3];
    desk->fullscreen = atoms[4];
    desk->selection = atoms[5];
    desk->strut_partial = atoms[6];
    desk->strut = atoms[7];
    int opcode = 0, first_event = 0, first_error = 0;
    desk->xwayland = XQueryExtension(display, "XWAYLAND", &opcode, &first_event, &first_error) != 0;

    // The root's ConfigureNotify also tells of RandR monitors added or removed.
    XSelectInput(display, desk->root, PropertyChangeMask | StructureNotifyMask);
#ifdef HOP_HAVE_XRANDR
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        desk->randr_events = event_base;
        XRRSelectInput(display, desk->root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
#endif
    XFlush(display);

    platform.desktop = [desk] { return desk->_desktop(); };
    platform.desktop_changed = [desk] { return desk->_changed(); };
    platform.full_screen = [desk](const ScreenRect& monitor) { return desk->_full_screen(monitor); };
    platform.claim_single_instance = [desk] { return desk->_claim(); };
    return true;
}

#endif
