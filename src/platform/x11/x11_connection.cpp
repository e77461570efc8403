#include "platform/x11/x11_connection.h"

#ifdef HOP_HAVE_X11

namespace x11 {

bool Connection::xwayland() const {
    int opcode = 0, first_event = 0, first_error = 0;
    return XQueryExtension(display, "XWAYLAND", &opcode, &first_event, &first_error) != 0;
}

void Connection::_intern(const char* const* names, std::size_t count, Atom* found) const {
    // Xlib takes the names as char** and only reads them.
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(count), False, found);
}

std::vector<long> Connection::property(Window window, Atom name, Atom type) const {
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

ScreenRect Connection::screen() const {
    const int number = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, number), DisplayHeight(display, number)};
}

}  // namespace x11

#endif
