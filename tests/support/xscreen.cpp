#include "support/xscreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

#include "support/xvfb.h"

namespace testsupport {

Rgb rgb(const char* hex) {
    unsigned r = 0, g = 0, b = 0;
    std::sscanf(hex, "#%2x%2x%2x", &r, &g, &b);
    return {static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)};
}

std::string to_string(const Rgb& c) {
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", c.r & 0xff, c.g & 0xff, c.b & 0xff);
    return out;
}

int Shot::count(const Rgb& c) const { return count_in(c, x0, y0, x0 + width, y0 + height); }

int Shot::count_in(const Rgb& c, int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = std::max(y1, y0); y < std::min(y2, y0 + height); ++y)
        for (int x = std::max(x1, x0); x < std::min(x2, x0 + width); ++x)
            if (at(x, y) == c) ++n;
    return n;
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
    for (auto& w : top_levels())
        if (w.name == name && w.mapped) return w;
    return std::nullopt;
}

std::optional<WindowInfo> XScreen::find_sized(int width, int height) {
    for (auto& w : top_levels())
        if (w.width == width && w.height == height && w.mapped) return w;
    return std::nullopt;
}

Rgb XScreen::pixel(int x, int y) { return grab(x, y, 1, 1).px.at(0); }

Shot XScreen::grab(int x, int y, int width, int height) {
    Shot shot;
    shot.x0 = x;
    shot.y0 = y;
    shot.width = width;
    shot.height = height;
    XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    shot.px.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!img) return shot;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            unsigned long p = XGetPixel(img, i, j);
            shot.px[static_cast<size_t>(j * width + i)] = {static_cast<int>((p >> 16) & 0xff),
                                                           static_cast<int>((p >> 8) & 0xff),
                                                           static_cast<int>(p & 0xff)};
        }
    XDestroyImage(img);
    return shot;
}

int XScreen::xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {"DISPLAY=" + display_});
}

}  // namespace testsupport
