#pragma once
// Input shapes on X11 (the Shape extension) and the compositing manager's presence.
//
// A top-level window's shape belongs on its outermost window, the one whose parent is the root:
// a shape on a window inside it (Tk's toplevel, which `wm frame` names for an override-redirect
// window) changes nothing the user sees. An empty input shape lets every click through to the
// windows beneath.

#ifdef HOP_HAVE_XSHAPE

#include <cstdint>

struct _XDisplay;

namespace x11shape {

// The ancestor of `window` whose parent is the root (the window itself when it is one); 0 when
// the tree cannot be read.
unsigned long outermost(_XDisplay* display, unsigned long window);

// Whether a compositing manager runs on the display's default screen: some client owns the
// selection _NET_WM_CM_S<screen>. One round trip.
bool compositing(_XDisplay* display);

// Whether the server offers the Shape extension with input shapes (version 1.1 or later).
bool has_input_shape(_XDisplay* display);

// Empties the window's input shape (true) or gives it back its default (false).
void set_click_through(_XDisplay* display, unsigned long window, bool through);

}  // namespace x11shape

#endif
