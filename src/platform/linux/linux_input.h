#pragma once
// Where a Wayland session on Linux takes the user's input from. The X server sees only what
// happens over X windows; the kernel's event devices see everything, but only members of the
// `input` group may read them. The input helper, installed setgid `input`, reads them for
// everyone else and hands over counts, never keys.

#if defined(__linux__)

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/input.h"
#include "platform/linux/evdev.h"

// The input helper's executables to try, in order: beside this program (a build folder), in
// ../libexec/hoplarkette from it (an installed tree), where the build installs it, then where the
// Debian package does.
std::vector<std::string> input_helper_paths();

struct LinuxInputWays {
    std::vector<std::string> helpers;  // executables of the input helper, tried in order
    EvdevRoots roots;                  // the device tree read when no helper serves
};

// The choice made at start. In a Wayland session (`wayland_display` set and not empty), in this
// order: the first helper that starts and can read at least one keyboard or pointer; else the
// event devices read here when at least one can be; else one line on `err` that says so, names
// `otherwise` (what the show sees instead) and what to do, and `p` stays. Absolute travel is
// scaled to the monitor `desktop` reads (when it names one). Elsewhere nothing changes and
// `desktop` is not read. Answers whether the event devices serve, one way or the other.
bool choose_linux_input(InputServices& p, const DesktopServices& desktop, const char* wayland_display,
                        const LinuxInputWays& ways, std::ostream& err,
                        std::string_view otherwise = "the show sees your activity only over X windows");

#endif
