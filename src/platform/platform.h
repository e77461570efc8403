#pragma once
// Platform services, split by who uses them: the user's input (platform/input.h: the energy
// sampler and the quit shortcut), the desktop around the stage (platform/desktop.h: the policy),
// the one running circus (platform/instance_lock.h: the composition root) and the native
// windows' services (platform/window_services.h: the Tk stage). Each user takes only its table;
// Platform holds one of each, as the host's variant fills them.

#include "platform/desktop.h"
#include "platform/input.h"
#include "platform/instance_lock.h"
#include "platform/window_services.h"

struct Platform {
    InputServices input;
    DesktopServices desktop;
    InstanceLock instance;
    WindowServices windows;
};

// The constant variant: cursor (0, 0), every key up, the desktop unknown and unchanging, the
// claim always granted, click-through does nothing.
Platform make_constant_platform();

// The host system's variant, chosen once at first use and kept for the whole run. Any warning
// lines of the variant are written when it is chosen: macOS's to standard output, the line of a
// Wayland session whose input devices cannot be read to standard error.
Platform& host_platform();
