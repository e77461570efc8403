/*
 * Reads the windows and pixel colours of an X screen and sends it input by running xdotool. Pixels
 * arrive by two routes, XGetImage on an open connection or the XWD file an Xvfb writes. Both fill
 * a Pixels with packed values, which as_shot turns into a Shot of Rgb addressed in screen
 * coordinates. An XScreen keeps one connection for its whole life, and its window and pixel
 * methods need that connection open, so ok() must hold before they are called. Input goes through
 * a separate process that needs just the display name.
 */
#include "support/xscreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/xvfb.h"

namespace testsupport {

Rgb rgb(const char* hex) {
    unsigned r = 0, g = 0, b = 0;
    // Each %2x takes at most two hex digits, so "#ff8000" gives 255, 128, 0. A channel that does
    // not parse keeps its 0.
    std::sscanf(hex, "#%2x%2x%2x", &r, &g, &b);
    return {static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)};
}

std::string to_string(const Rgb& c) {
    char out[8];
    // The masks hold each channel to two digits, so the text is 7 characters and fits `out` with
    // its terminator.
    std::snprintf(out, sizeof out, "#%02x%02x%02x", c.r & 0xff, c.g & 0xff, c.b & 0xff);
    return out;
}

int Shot::count(const Rgb& c) const { return count_in(c, x0, y0, x0 + width, y0 + height); }

int Shot::count_in(const Rgb& c, int x1, int y1, int x2, int y2) const {
    int n = 0;
    // The bounds are screen coordinates, half-open, and cut to the shot, because at() does not
    // check its arguments. A rectangle wholly outside counts 0.
    for (int y = std::max(y1, y0); y < std::min(y2, y0 + height); ++y)
        for (int x = std::max(x1, x0); x < std::min(x2, x0 + width); ++x)
            if (at(x, y) == c) ++n;
    return n;
}

namespace {

// The columns x0 .. x0 + width of the rows in `p` as the Shot of the screen rectangle at (x, y);
// black when `p` is empty.
Shot as_shot(const Pixels& p, int x0, int x, int y, int width, int height) {
    Shot shot{x, y, width, height, std::vector<Rgb>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
    if (p.px.empty()) return shot;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            // `x0` is a column of `p`, not of the screen. The value is 0xAARRGGBB: 0x00FF8000
            // splits into 255, 128, 0, and the alpha is dropped.
            const std::uint32_t v = p.at(x0 + i, j);
            shot.px[static_cast<std::size_t>(j * width + i)] = {static_cast<int>(v >> 16 & 0xFF),
                                                                static_cast<int>(v >> 8 & 0xFF),
                                                                static_cast<int>(v & 0xFF)};
        }
    return shot;
}

}  // namespace

Pixels read_drawable(Display* d, Drawable what, int x, int y, int width, int height) {
    Pixels p;
    XImage* image = XGetImage(d, what, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    if (!image) return p;
    p.width = width;
    p.height = height;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            unsigned long v = XGetPixel(image, i, j);
            // Below depth 32 the top byte is no alpha, so it is cleared to keep the values
            // comparable.
            if (image->depth < 32) v &= 0xFFFFFF;
            p.px.push_back(static_cast<std::uint32_t>(v));
        }
    XDestroyImage(image);
    return p;
}

// XWD: a header of big-endian 32-bit fields, a colour table, then the pixels, 32 bits each here.
Pixels read_screen_file(const std::string& path, int y, int height) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto field = [&](std::size_t i) {
        // Header fields are big-endian whatever the byte order of the pixels, which has a field of
        // its own.
        const unsigned char* b = f.data() + 4 * i;
        return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    };
    Pixels p;
    // The size test comes first: 100 bytes hold fields 0 to 24, and the highest one read here is
    // 19.
    if (f.size() < 100 || field(11) != 32) return p;  // bits per pixel
    // The pixels follow the header and 12 bytes per colour entry: a 160-byte header with 256
    // entries puts them at 160 + 3072 = 3232. Rows are stepped by the stored line length, which
    // may be more than 4 * width.
    const std::size_t start = field(0) + 12 * std::size_t{field(19)}, line = field(12);
    const int width = static_cast<int>(field(4));
    const bool lsb = field(7) == 0;  // byte order
    // The file must reach the end of the last wanted row; a shorter one answers empty rather than
    // a partial picture.
    if (f.size() < start + line * static_cast<std::size_t>(y + height)) return p;
    p.width = width;
    p.height = height;
    for (int j = y; j < y + height; ++j)
        for (int i = 0; i < width; ++i) {
            const unsigned char* b = f.data() + start + line * static_cast<std::size_t>(j) + 4 * static_cast<std::size_t>(i);
            const std::uint32_t v = lsb ? (std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0])
                                        : (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3]);
            p.px.push_back(v & 0xFFFFFF);
        }
    return p;
}

Shot grab_screen_file(const std::string& path, int x, int y, int width, int height) {
    // The rows read span the full screen width, so x is passed twice: as the first column to take
    // and as the shot's origin. x + width must stay within the screen.
    return as_shot(read_screen_file(path, y, height), x, x, y, width, height);
}

bool compositing(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    // The False argument creates the atom if it does not exist yet, so the owner is looked up with
    // a valid atom either way.
    const bool owned = XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != None;
    XCloseDisplay(d);
    return owned;
}

XScreen::XScreen(const std::string& display) : display_(display) { dpy_ = XOpenDisplay(display.c_str()); }

XScreen::~XScreen() {
    if (dpy_) XCloseDisplay(dpy_);
}

std::vector<WindowInfo> XScreen::top_levels() {
    std::vector<WindowInfo> out;
    Window root = DefaultRootWindow(dpy_), parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(dpy_, children[i], &attrs)) continue;
        WindowInfo info;
        info.id = children[i];
        char* name = nullptr;
        // The name is allocated by Xlib, so it is copied and then freed. A window without one
        // stays in the list with an empty name.
        if (XFetchName(dpy_, children[i], &name) && name) {
            info.name = name;
            XFree(name);
        }
        info.x = attrs.x;
        info.y = attrs.y;
        info.width = attrs.width;
        info.height = attrs.height;
        info.override_redirect = attrs.override_redirect;
        info.mapped = attrs.map_state == IsViewable;
        out.push_back(info);
    }
    if (children) XFree(children);
    return out;
}

std::optional<WindowInfo> XScreen::find(const std::string& name) {
    // The list runs bottom to top, so the lowest mapped window wins when several share the name.
    for (auto& w : top_levels())
        if (w.name == name && w.mapped) return w;
    return std::nullopt;
}

std::optional<WindowInfo> XScreen::find_sized(int width, int height) {
    for (auto& w : top_levels())
        if (w.width == width && w.height == height && w.mapped) return w;
    return std::nullopt;
}

// at(0) holds even after a failed read, since as_shot sizes the shot first and leaves it black.
Rgb XScreen::pixel(int x, int y) { return grab(x, y, 1, 1).px.at(0); }

Shot XScreen::grab(int x, int y, int width, int height) {
    return as_shot(read_drawable(dpy_, DefaultRootWindow(dpy_), x, y, width, height), 0, x, y, width, height);
}

int XScreen::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {"DISPLAY=" + display_});
}

void XScreen::click(int x, int y, std::chrono::milliseconds hold) {
    // Each call waits for its xdotool process to end, so the pointer is in place before the press,
    // and `hold` is counted from after the press was sent.
    xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(hold);
    xdotool({"mouseup", "1"});
}

void XScreen::hold_keys(const std::string& keys, std::chrono::milliseconds hold) {
    xdotool({"keydown", keys});
    std::this_thread::sleep_for(hold);
    xdotool({"keyup", keys});
}

}  // namespace testsupport
