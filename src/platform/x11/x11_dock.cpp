/*
 * Builds a dock out of window manager hints. The two functions ahead of the X11 guard are plain
 * calculations: one turns a stage into strut values, the other judges a list of hint names. The
 * X11 functions read those names from the root or write properties on a window, and supported()
 * and reserve() pass their data through the two calculations.
 */
#include "platform/x11/x11_dock.h"

#include <algorithm>

std::array<long, 12> bottom_strut(const ScreenRect& stage, int screen_h) {
    // A stage at y 1000 on a screen 1080 px high gives a band of 80; one that starts below the
    // screen gives 0, as a strut must not be negative.
    const long band = std::max(screen_h - stage.y, 0);  // px up from the screen's bottom edge
    // left, right, top, bottom; then the ranges along the left, right, top and bottom edges
    return {0, 0, 0, band, 0, 0, 0, 0, 0, 0, stage.x, stage.right() - 1};
}

bool keeps_docks(const std::vector<std::string>& supported) {
    const auto has = [&](const char* name) {
        return std::find(supported.begin(), supported.end(), name) != supported.end();
    };
    return has("_NET_WM_WINDOW_TYPE_DOCK") && (has("_NET_WM_STRUT_PARTIAL") || has("_NET_WM_STRUT"));
}

#ifdef HOP_HAVE_X11

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11dock {
namespace {

// Xlib takes format 32 data as an array of long even where long has 64 bits, so every value passed
// here must be a long and not an int.
void set_cardinals(Display* display, Window window, const char* name, Atom type, const long* values, int count) {
    XChangeProperty(display, window, XInternAtom(display, name, False), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

}  // namespace

bool supported(Display* display) {
    constexpr long MOST = 1024;  // atoms read at most
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), 0,
                           MOST, False, XA_ATOM, &type, &format, &count, &left, &data) == Success &&
        data != nullptr) {
        // Without a window manager the property is missing and the names stay empty, which makes
        // the answer false.
        if (type == XA_ATOM && format == 32 && count > 0) {
            std::vector<char*> got(count);
            if (XGetAtomNames(display, reinterpret_cast<Atom*>(data), static_cast<int>(count), got.data()) != 0)
                for (char* name : got) {
                    names.emplace_back(name);
                    XFree(name);
                }
        }
        // Xlib may hand back data even when the type or format differs, so it is freed outside
        // that test.
        XFree(data);
    }
    return keeps_docks(names);
}

void make_dock(Display* display, unsigned long window, const ScreenRect& at) {
    const long type = static_cast<long>(XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False));
    set_cardinals(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM, &type, 1);
    // All 32 bits set is the hint's value for every desktop.
    const long every_desktop = 0xFFFFFFFF;
    set_cardinals(display, window, "_NET_WM_DESKTOP", XA_CARDINAL, &every_desktop, 1);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = False;
    hints.initial_state = NormalState;
    XSetWMHints(display, window, &hints);
    XSizeHints size{};
    size.flags = USPosition | USSize | PMinSize | PMaxSize;
    size.x = at.x;
    size.y = at.y;
    // Equal minimum and maximum sizes keep the window manager from resizing the dock.
    size.width = size.min_width = size.max_width = at.width;
    size.height = size.min_height = size.max_height = at.height;
    XSetWMNormalHints(display, window, &size);
}

void reserve(Display* display, unsigned long window, const ScreenRect& stage) {
    const std::array<long, 12> strut = bottom_strut(stage, DisplayHeight(display, DefaultScreen(display)));
    set_cardinals(display, window, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, strut.data(), 12);
    // The older property takes just the first four values, for window managers that know no
    // partial struts.
    set_cardinals(display, window, "_NET_WM_STRUT", XA_CARDINAL, strut.data(), 4);
}

void keep_above(Display* display, unsigned long upper, unsigned long lower) {
    XSetTransientForHint(display, upper, lower);
}

}  // namespace x11dock

#endif
