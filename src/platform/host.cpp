#include "platform/platform.h"

#include <cstdlib>
#include <iostream>
#include <utility>

#include "platform/linux/linux_input.h"
#include "platform/macos/mac.h"
#include "platform/win32/windows.h"
#include "platform/win32/windows_desktop.h"
#include "platform/x11/x11.h"
#include "platform/x11/x11_desktop.h"

namespace {

// The variant of the system this program was built for.
Platform choose_platform() {
#if defined(_WIN32)
    User32 user32;
    Platform p = bind_user32(user32) ? make_windows_platform(user32) : make_constant_platform();
    Win32Desktop desktop;
    bind_win32_desktop(desktop);
    add_win32_desktop(p, desktop);
    return p;
#elif defined(__APPLE__)
    MacInput input;
    bind_mac(input);
    return make_mac_platform(input, std::cout);  // warns when the bindings are missing
#else
#ifdef HOP_HAVE_X11
    if (auto x11 = make_x11_platform()) {
        add_x11_desktop(*x11);
#if defined(__linux__)
        // Through XWayland the X server sees only what happens over X windows; the event
        // devices see everything, by the keys' places, while XWayland's mapping names the key
        // labelled Q. The desktop operations stay those of X11.
        if (choose_linux_input(x11->input, x11->desktop, std::getenv("WAYLAND_DISPLAY"),
                               LinuxInputWays{input_helper_paths(), {}}, std::cerr))
            follow_x11_quit_key(x11->input);
#endif
        return *std::move(x11);
    }
#endif
    return make_constant_platform();
#endif
}

}  // namespace

Platform& host_platform() {
    // Never destroyed: the variant lasts until the process ends, and a display connection is
    // not closed from exit handlers (they also run when the X server has gone away).
    static Platform& chosen = *new Platform(choose_platform());
    return chosen;
}
