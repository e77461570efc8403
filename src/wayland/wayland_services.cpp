/*
 * Provides what the program needs around its Wayland stage: a claim that keeps it to one instance
 * per user and display, the input services, and a desktop that takes its size from the stage.
 */
#include "wayland/wayland_services.h"

#ifdef HOP_HAVE_WAYLAND

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/stage_window.h"
#include "platform/linux/linux_input.h"

// The kernel refuses a second bind to the same name and frees the name when the process ends. User
// 1000 on wayland-0 gets "hoplarkette-1000-/run/user/1000/wayland-0" when the runtime directory is
// /run/user/1000. Errors other than a taken name let the program run.
bool claim_wayland_instance() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // no way to tell: run
    // A display name without a slash names a socket in the runtime directory.
    std::string display = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!display.starts_with('/') && runtime) display = std::string(runtime) + "/" + display;
    const std::string name = "hoplarkette-" + std::to_string(getuid()) + "-" + display;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
    // The first byte stays zero, which makes the name abstract, with no file to clean up.
    name.copy(addr.sun_path + 1, n);
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) return true;
    // Read before close(), which may overwrite errno.
    const bool taken = errno == EADDRINUSE;
    ::close(fd);
    return !taken;
}

InputServices wayland_input() {
    InputServices input;
#if defined(__linux__)
    // The monitor is not known before the surface is configured: absolute travel keeps its
    // default scale.
    choose_linux_input(input, DesktopServices{}, std::getenv("WAYLAND_DISPLAY"),
                       LinuxInputWays{input_helper_paths(), {}}, std::cerr,
                       "the show runs without your activity");
#endif
    return input;
}

// Both functions refer to the stage, which must outlive them. They share the width last read, so
// changed() stays true until read() runs again.
DesktopServices output_desktop(const StageWindow& stage) {
    DesktopServices d;
    auto known_width = std::make_shared<int>(0);
    d.read = [&stage, known_width] {
        *known_width = stage.screen_width();
        const ScreenRect output = {0, 0, stage.screen_width(), stage.screen_height()};
        return Desktop{output, output};
    };
    d.changed = [&stage, known_width] { return stage.screen_width() != *known_width; };
    return d;
}

#endif
