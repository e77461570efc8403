/*
 * Derives the desktop's scale from the root window's resource text, fetched anew at each read, so
 * nothing cached can go stale; the event test tells the caller when another read is due.
 */
#include "platform/x11/x11_desktop_scale.h"

#ifdef HOP_HAVE_X11

#include <X11/Xatom.h>

#include "platform/scale.h"

namespace x11 {

bool DesktopScale::changes_with(const XPropertyEvent& event) const {
    return event.window == c_.root && event.atom == XA_RESOURCE_MANAGER;
}

double DesktopScale::read() const { return x11_scale(_resources(), xwayland_); }

std::string DesktopScale::_resources() const {
    constexpr long MOST = 1 << 18;  // 32-bit units read at most: 1 MiB of resources
    std::string text;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c_.display, c_.root, XA_RESOURCE_MANAGER, 0, MOST, False, XA_STRING, &actual, &format,
                           &count, &left, &data) == Success &&
        data != nullptr) {
        // Format 8 makes count a number of bytes; an absent property or another type leaves the
        // text empty.
        if (actual == XA_STRING && format == 8) text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

}  // namespace x11

#endif
