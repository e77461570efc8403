#include "platform/platform.h"

#include <iostream>
#include <utility>

#include "platform/mac.h"
#include "platform/windows.h"
#include "platform/x11.h"

namespace {

// The variant of the system this program was built for.
Platform choose_platform() {
#if defined(_WIN32)
    User32 user32;
    if (bind_user32(user32)) return make_windows_platform(user32);
    return make_constant_platform();
#elif defined(__APPLE__)
    MacInput input;
    bind_mac(input);
    return make_mac_platform(input, std::cout);  // warns when the bindings are missing
#else
#ifdef HOP_HAVE_X11
    if (auto x11 = make_x11_platform()) return *std::move(x11);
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
