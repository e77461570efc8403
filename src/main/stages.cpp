#include "main/stages.h"

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "loop/file_watch.h"
#include "platform/gnome/gnome.h"
#include "platform/gnome/gnome_bus.h"
#include "platform/platform.h"
#include "tk/tk_stage.h"
#ifdef HOP_HAVE_X11
#include "platform/x11/x11_dock.h"
#endif
#ifdef HOP_HAVE_WAYLAND
#include "wayland/wayland_services.h"
#include "wayland/wayland_stage.h"
#endif

namespace {

bool wayland_session() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
}

// What GNOME says on the session bus, for the Tk stage in a Wayland session (where its X server
// knows nothing of the compositor's screen): the shell's version, and its screen saver heard on
// the event loop. Without a bus it is silent, and everything stays as without GNOME.
class GnomeSession {
public:
    // In a Wayland session: connects and starts following the screen saver. Answers `desktop`,
    // resting also while GNOME's screen saver is on.
    DesktopServices connect(const DesktopServices& desktop) {
        if (wayland_session()) bus_ = GnomeBus::connect();
        if (!bus_) return desktop;
        bus_->follow_screen_saver(saver_);
        return with_screen_saver(desktop, saver_);
    }

    std::optional<std::string> shell_version() { return bus_ ? bus_->shell_version() : std::nullopt; }

    // Once the event loop's notifier runs: the bus joins the loop, and what arrived so far is handled.
    void join_loop() {
        if (!bus_ || !bus_->open()) return;
        watch_ = std::make_unique<FileWatch>(bus_->fd(), [this] { _serve(); });
        _serve();
    }

private:
    void _serve() {
        bus_->process();
        if (!bus_->open()) {
            watch_->stop();  // the bus is gone: nothing is left to wait on
            return;
        }
        watch_->want_writing(bus_->wants_writing());
    }

    std::shared_ptr<ScreenSaverState> saver_ = std::make_shared<ScreenSaverState>();
    std::unique_ptr<GnomeBus> bus_;
    std::unique_ptr<FileWatch> watch_;
};

// A Wayland session that reaches the Tk stage offers no layer shell (GNOME, weston). Where the
// compositor's window manager for Xwayland keeps docks and their struts (GNOME's), the stage is a
// dock: an overlay that reserves nothing under a shell that keeps Xwayland's input shapes
// (dock_for_shell), else, and where the shell does not say, its band reserved. Elsewhere it
// stays as on X11.
StageDock stage_dock([[maybe_unused]] Tcl_Interp* interp, [[maybe_unused]] GnomeSession& gnome) {
#ifdef HOP_HAVE_X11
    if (!wayland_session() || !x11dock::supported(Tk_Display(Tk_MainWindow(interp)))) return StageDock::none;
    const std::optional<std::string> version = gnome.shell_version();
    if (version && dock_for_shell(*version) == GnomeDock::overlay) return StageDock::overlay;
    return StageDock::band;
#else
    return StageDock::none;
#endif
}

#ifdef HOP_HAVE_WAYLAND
// The layer surface drawn with cairo, when WAYLAND_DISPLAY names a compositor with a layer
// shell. The show runs on Tcl's timers without Tk.
class LayerShellStart : public StageStart {
public:
    explicit LayerShellStart(std::unique_ptr<WaylandStage> stage)
        : stage_(std::move(stage)), desktop_(output_desktop(*stage_)) {}

    bool claim_instance() override { return claim_wayland_instance(); }
    InputServices& input() override {
        input_ = wayland_input();
        // The event devices name keys by their place; the seat's layout says where its Q is.
        stage_->connection().follow_quit_key([this](int code) { input_.set_quit_key(code); });
        return input_;
    }
    DesktopServices& desktop() override { return desktop_; }
    std::unique_ptr<StageWindow> open(Tcl_Interp* interp, int& status) override {
        // The timers and the notifier need no script library: a failure here changes nothing.
        Tcl_Init(interp);
        status = 0;  // the compositor closed the surface at once: nothing to show
        if (!stage_->open()) return nullptr;
        return std::move(stage_);
    }

private:
    std::unique_ptr<WaylandStage> stage_;
    DesktopServices desktop_;  // the stage's output: the stage object outlives its use
    InputServices input_;  // outlives the stage and its connection
};

std::unique_ptr<StageStart> layer_shell() {
    std::unique_ptr<WaylandStage> stage = WaylandStage::connect();
    if (!stage) return nullptr;
    return std::make_unique<LayerShellStart>(std::move(stage));
}
#endif

// The Tk stage (X11, Windows, macOS), on the host platform: its input, its desktop, its instance
// lock, and its window services for the stage.
class TkStart : public StageStart {
public:
    bool claim_instance() override { return platform_.instance.claim(); }
    InputServices& input() override { return platform_.input; }
    DesktopServices& desktop() override {
        desktop_ = gnome_.connect(platform_.desktop);
        return desktop_;
    }
    void before_loop() override {
#ifdef HOP_HAVE_X11
        // The stage takes no typed text, yet Tk opens an input method, and Xlib parses the locale's
        // compose table for it three times (about 25 ms of a 140 ms start). An empty table costs
        // nothing.
        setenv("XCOMPOSEFILE", "/dev/null", 1);
#endif
    }
    std::unique_ptr<StageWindow> open(Tcl_Interp* interp, int& status) override {
        if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
            std::string why = Tcl_GetStringResult(interp);
            for (char& c : why)
                if (c == '\n') c = ' ';
            std::fprintf(stderr, "hoplarkette: cannot open the stage: %s\n", why.c_str());
            status = 1;
            return nullptr;
        }
        // Other clients of the display could run commands in this process through Tk's send.
        Tcl_DeleteCommand(interp, "send");
        auto stage = std::make_unique<TkStage>(interp, platform_.windows, stage_dock(interp, gnome_));
        gnome_.join_loop();
        return stage;
    }

private:
    Platform& platform_ = host_platform();  // any warning of the platform comes before the start-up lines
    GnomeSession gnome_;
    DesktopServices desktop_;  // the platform's, with GNOME's screen saver
};

std::unique_ptr<StageStart> tk() { return std::make_unique<TkStart>(); }

constexpr StageChoice STAGES[] = {
#ifdef HOP_HAVE_WAYLAND
    layer_shell,
#endif
    tk,
};

}  // namespace

std::span<const StageChoice> stage_choices() { return STAGES; }
