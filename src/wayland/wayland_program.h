#pragma once
// The program on a Wayland compositor with a layer shell: the stage is a layer surface drawn with
// cairo (WaylandStage), the show runs on Tcl's timers without Tk, and one instance runs per user
// and Wayland display (an abstract Unix socket named after both).

#ifdef HOP_HAVE_WAYLAND

#include <optional>

// Runs the whole program on the Wayland stage when WAYLAND_DISPLAY names a compositor that offers
// the layer shell, and answers its exit status; nothing (having printed nothing) otherwise, so
// that the caller starts the X11 stage.
std::optional<int> run_wayland_program(const char* argv0);

#endif
