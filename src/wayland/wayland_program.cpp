#include "wayland/wayland_program.h"

#ifdef HOP_HAVE_WAYLAND

#include <sys/socket.h>
#include <sys/un.h>
#include <tcl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/hoplarkette.h"
#include "app/poll_notifier.h"
#include "app/show.h"
#include "platform/x11.h"
#include "stage/clock.h"
#include "stage/palette.h"
#include "wayland/wayland_stage.h"

namespace {

constexpr int QUIT_POLL_MS = 200;  // ms between two reads of the quit shortcut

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

// The show on the layer surface, driven by the frame and quit-shortcut timers.
struct WaylandProgram {
    WaylandStage& stage;
    Platform& platform;
    std::unique_ptr<Show> show;
    Canvas picture;
    Tcl_TimerToken frame_timer = nullptr;
    Tcl_TimerToken quit_timer = nullptr;
    bool paused = false;  // the compositor shows no frames (the stage is covered or hidden)

    WaylandProgram(WaylandStage& s, Platform& p) : stage(s), platform(p) {
        show = std::make_unique<Show>(platform, stage.width, clk::frame_now());
        stage.on_quit = [this] { quit(); };
        stage.on_resize = [this](int width) {
            // The acts are laid out afresh for the new width; the user's activity carries over.
            const Energy energy = show->energy;
            show = std::make_unique<Show>(platform, width, show->last_t);
            show->energy = energy;
        };
        // A stage that the compositor does not show gets no frame callbacks: while the picture
        // of the last frame still waits, the show stops, and it goes on when one comes.
        (*stage.layer_presenter).on_ready = [this] {
            if (!paused || stage.ended()) return;
            paused = false;
            show->energy.resume();  // what the user did meanwhile is not counted
            if (!frame_timer) frame_timer = Tcl_CreateTimerHandler(0, [](ClientData d) { static_cast<WaylandProgram*>(d)->tick(); }, this);
        };
        frame_timer = Tcl_CreateTimerHandler(0, [](ClientData d) { static_cast<WaylandProgram*>(d)->tick(); }, this);
        quit_timer = Tcl_CreateTimerHandler(QUIT_POLL_MS, [](ClientData d) { static_cast<WaylandProgram*>(d)->check_quit(); }, this);
    }

    ~WaylandProgram() {
        if (frame_timer) Tcl_DeleteTimerHandler(frame_timer);
        if (quit_timer) Tcl_DeleteTimerHandler(quit_timer);
    }

    void tick() {
        frame_timer = nullptr;
        if (stage.ended()) return;
        if ((*stage.layer_presenter).stalled()) {
            paused = true;
            return;
        }
        show->_tick(clk::frame_now(), picture);
        stage.presenter().present(picture);
        frame_timer = Tcl_CreateTimerHandler(FRAME_MS, [](ClientData d) { static_cast<WaylandProgram*>(d)->tick(); }, this);
    }

    void check_quit() {
        quit_timer = nullptr;
        if (stage.ended()) return;
        if (quit_shortcut_down(platform, IS_MAC)) {
            quit();
            return;
        }
        quit_timer = Tcl_CreateTimerHandler(QUIT_POLL_MS, [](ClientData d) { static_cast<WaylandProgram*>(d)->check_quit(); }, this);
    }

    void quit() {
        for (Tcl_TimerToken* t : {&frame_timer, &quit_timer}) {
            if (*t) Tcl_DeleteTimerHandler(*t);
            *t = nullptr;
        }
        stage.close();
    }
};

// The input of the user: the X server's (through Xwayland, over X windows only) when one is
// reachable, else none.
Platform& input_platform() {
#ifdef HOP_HAVE_X11
    if (std::getenv("DISPLAY"))
        if (auto x11 = make_x11_platform()) return *new Platform(*std::move(x11));
#endif
    std::fputs("hoplarkette: cannot read the user's input here; the show runs without it\n", stderr);
    return *new Platform(make_constant_platform());
}

}  // namespace

std::optional<int> run_wayland_program(const char* argv0) {
    std::unique_ptr<WaylandStage> stage = WaylandStage::connect();
    if (!stage) return std::nullopt;
    if (!claim_instance()) {
        std::fputs("hoplarkette: Hoplarkette is already running\n", stderr);
        return 0;
    }
    Platform& platform = input_platform();  // never destroyed, as the host platform
    std::cout << startup_lines(IS_MAC) << std::flush;

    PollNotifier::install();  // before any other Tcl call
    Tcl_FindExecutable(argv0);
    Tcl_Interp* interp = Tcl_CreateInterp();
    Tcl_Init(interp);  // the timers and the notifier need no script library
    if (!stage->open()) return 0;
    {
        WaylandProgram program(*stage, platform);
        stage->run();
    }
    stage.reset();
    return 0;
}

#endif
