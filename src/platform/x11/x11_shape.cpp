/*
 * Wraps the Shape requests and the lookups that go with them; it keeps no state, so each query
 * asks the server anew.
 */
#include "platform/x11/x11_shape.h"

#ifdef HOP_HAVE_XSHAPE

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <string>

namespace x11shape {

unsigned long outermost(Display* display, unsigned long window) {
    Window current = window;
    // Each step up costs a round trip; after 64 levels the search gives up with 0.
    for (int depth = 0; depth < 64 && current != 0; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return current;
        current = parent;
    }
    return 0;
}

bool compositing(Display* display) {
    // Each screen has its own selection: screen 0 gives _NET_WM_CM_S0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

bool has_input_shape(Display* display) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XShapeQueryExtension(display, &event_base, &error_base)) return false;
    if (!XShapeQueryVersion(display, &major, &minor)) return false;
    return major > 1 || (major == 1 && minor >= 1);
}

void set_click_through(Display* display, unsigned long window, bool through) {
    // Setting zero rectangles leaves an empty region that catches no click, whereas a mask of None
    // removes the shape altogether.
    if (through)
        XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    else
        XShapeCombineMask(display, window, ShapeInput, 0, 0, None, ShapeSet);
}

}  // namespace x11shape

#endif
