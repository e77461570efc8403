#pragma once
// What the program on a Wayland compositor with a layer shell needs besides the stage
// (WaylandStage): one instance per user and Wayland display (an abstract Unix socket named after
// both), and the platform of the layer surface. The composition root (src/main) puts them
// together with the stage.

#ifdef HOP_HAVE_WAYLAND

#include "platform/platform.h"

class WaylandStage;

// Claims the abstract socket "hoplarkette-<uid>-<display's socket path>"; false when another
// process holds it. The socket stays open (and the claim held) until the process ends.
bool claim_wayland_instance();

// The platform of the layer surface: the user's input from the kernel's event devices (none
// when they cannot be read: one line on standard error says so), and a desktop that is the
// stage's output, as wide as the compositor made the surface. The compositor places the surface
// on the panels and puts full-screen windows over it, so the program never steps aside by
// itself. Never destroyed, as the host platform; `stage` must outlive its use.
Platform& wayland_platform(const WaylandStage& stage);

#endif
