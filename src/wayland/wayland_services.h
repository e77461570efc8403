#pragma once
// What the program on a Wayland compositor with a layer shell needs besides the stage
// (WaylandStage): one instance per user and Wayland display (an abstract Unix socket named after
// both), the user's input and the desktop from the stage's output. The composition root (src/main) puts them
// together with the stage.

#ifdef HOP_HAVE_WAYLAND

#include "platform/desktop.h"
#include "platform/input.h"

class StageWindow;

// Claims the abstract socket "hoplarkette-<uid>-<display's socket path>"; false when another
// process holds it. The socket stays open (and the claim held) until the process ends.
bool claim_wayland_instance();

// The user's input on the layer surface: from the kernel's event devices, or none when they
// cannot be read (one line on standard error says so).
InputServices wayland_input();

// The desktop of the layer surface: the stage's output, as wide as the compositor made the
// surface (the stage's screen_width()). The compositor places the surface on the panels and puts
// full-screen windows over it, so the program never steps aside by itself. `stage` must outlive
// the answer's use.
DesktopServices output_desktop(const StageWindow& stage);

#endif
