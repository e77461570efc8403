#include "wayland/wayland_program.h"

#ifdef HOP_HAVE_WAYLAND

#include <sys/socket.h>
#include <sys/un.h>
#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/hoplarkette.h"
#include "platform/linux/evdev.h"
#include "tk/poll_notifier.h"
#include "tk/tcl_timers.h"
#include "wayland/wayland_stage.h"

namespace {

// Claims the abstract socket "hoplarkette-<uid>-<display's socket path>"; false when another
// process holds it. The socket stays open (and the claim held) until the process ends.
bool claim_instance() {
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
    name.copy(addr.sun_path + 1, n);
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) return true;
    const bool taken = errno == EADDRINUSE;
    ::close(fd);
    return !taken;
}

// The platform of the layer surface: the user's input from the kernel's event devices (none
// when they cannot be read: one line says so), and a desktop that is the stage's output, as
// wide as the compositor made the surface. The compositor places the surface on the panels and
// puts full-screen windows over it, so the program never steps aside by itself.
Platform& wayland_platform(const WaylandStage& stage) {
    auto& p = *new Platform(make_constant_platform());  // never destroyed, as the host platform
#if defined(__linux__)
    choose_linux_input(p, std::getenv("WAYLAND_DISPLAY"), EvdevRoots{}, std::cerr,
                       "the show runs without your activity");
#endif
    auto known_width = std::make_shared<int>(0);
    p.desktop = [&stage, known_width] {
        *known_width = stage.screen_width();
        const ScreenRect output = {0, 0, stage.screen_width(), WaylandStage::STRIP_HEIGHT_PX};
        return Desktop{output, output};
    };
    p.desktop_changed = [&stage, known_width] { return stage.screen_width() != *known_width; };
    return p;
}

}  // namespace

std::optional<int> run_wayland_program(const char* argv0) {
    std::unique_ptr<WaylandStage> stage = WaylandStage::connect();
    if (!stage) return std::nullopt;
    if (!claim_instance()) {
        std::fputs("hoplarkette: Hoplarkette is already running\n", stderr);
        return 0;
    }
    Platform& platform = wayland_platform(*stage);
    std::cout << startup_lines(IS_MAC) << std::flush;

    PollNotifier::install();  // before any other Tcl call
    Tcl_FindExecutable(argv0);
    Tcl_Interp* interp = Tcl_CreateInterp();
    // The timers and the notifier need no script library: a failure here changes nothing.
    Tcl_Init(interp);
    if (!stage->open()) return 0;
    {
        TclTimers timers;
        Hoplarkette program(*stage, platform, timers);
        program.run();
    }
    stage.reset();
    return 0;
}

#endif
