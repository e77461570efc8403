#include "support/gnome.h"

#include <cairo.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

constexpr int BTN_LEFT = 0x110;  // the kernel's code of the left button

std::string slurp_file(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The display number whose lock file in /tmp names process `pid`: mutter writes its own pid
// there when it sets up its Xwayland's display.
std::string display_locked_by(pid_t pid) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/tmp", ec)) {
        const std::string name = e.path().filename();
        if (!name.starts_with(".X") || !name.ends_with("-lock")) continue;
        if (std::atol(slurp_file(e.path()).c_str()) == pid) return ":" + name.substr(2, name.size() - 7);
    }
    return "";
}

std::string first_file(const std::string& folder, const std::string& prefix) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().starts_with(prefix)) return e.path();
    return "";
}

}  // namespace

GnomeShell::GnomeShell(int w, int h) : width(w), height(h) {
    dir = session_folder("gnome");
    if (dir.empty()) {
        error = "mkdtemp failed";
        return;
    }
    runtime_dir = dir + "/run";

    // A session bus of its own, and a stand-in for the system bus that the shell asks for
    // (logind, accounts, ...: nobody answers there, and the shell goes on without them).
    system_bus_ = std::make_unique<PrivateBus>(dir + "/system_bus");
    session_bus_ = std::make_unique<PrivateBus>(dir + "/session_bus");
    if (!system_bus_->wait_ready(10s, false) || !session_bus_->wait_ready(10s)) {
        error = "the private buses did not start: " + session_bus_->log() + system_bus_->log();
        return;
    }
    // The shell takes screenshots only for a few callers, known by the names they own.
    std::string why;
    if (!session_bus_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                            g_variant_new("(su)", "org.gnome.Screenshot", 4u), "(u)", nullptr, &why)) {
        error = "cannot own org.gnome.Screenshot: " + why;
        return;
    }

    // Mutter puts its Xwayland's sockets there, and refuses a folder that not everybody may
    // write to (its own mkdir under the usual umask makes one); X servers make it 1777.
    mkdir("/tmp/.X11-unix", 01777);
    chmod("/tmp/.X11-unix", 01777);

    shell_ = std::make_unique<Child>(
        std::vector<std::string>{"gnome-shell", "--headless", "--wayland", "--wayland-display", WAYLAND_DISPLAY,
                                 "--virtual-monitor", std::to_string(w) + "x" + std::to_string(h)},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_dir, "HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config",
                                 "XDG_DATA_HOME=" + dir + "/data", "XDG_CACHE_HOME=" + dir + "/cache",
                                 "GSETTINGS_BACKEND=keyfile", "DBUS_SESSION_BUS_ADDRESS=" + session_bus_->address(),
                                 "DBUS_SYSTEM_BUS_ADDRESS=" + system_bus_->address(), "XDG_SESSION_TYPE=wayland",
                                 "XDG_CURRENT_DESKTOP=GNOME", "NO_AT_BRIDGE=1", "DISPLAY", "XAUTHORITY"});
    // The shell is up once its own interface answers. At the end of its start it opens the
    // overview, which would cover every window: each time it shows, it is told to leave.
    bool seen = false;  // the start's overview came and was told to go
    const auto overview_active = [&](bool* active) {
        GVariant* reply = nullptr;
        if (!session_bus_->call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                                g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"), "(v)", &reply, &why))
            return false;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        *active = g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        return true;
    };
    const bool up = wait_until(
        [&] {
            bool active = false;
            if (!shell_->running() || !overview_active(&active)) return !shell_->running();
            if (!active) return seen;
            if (!seen) {
                // Told to leave while it is still coming in, GNOME Shell 48 may keep its hold on
                // the pointer afterwards, so that no client gets a click: it is told once the
                // screen has settled (two pictures alike).
                Shot last;
                wait_until(
                    [&] {
                        Shot now = screenshot();
                        const bool same = now.width > 0 && now.px == last.px;
                        last = std::move(now);
                        return same;
                    },
                    10s);
            }
            seen = true;
            session_bus_->call(
                "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive", g_variant_new_boolean(FALSE)), nullptr,
                nullptr, &why);
            return false;
        },
        60s);
    // A shell that answers out of its overview will do, even if the overview never came.
    bool active = true;
    if (!up && shell_->running() && overview_active(&active) && !active) seen = true;
    if ((!up && !seen) || !shell_->running()) {
        error = "gnome-shell did not start, or its overview did not come and go (" + why + "): " + log();
        return;
    }

    GVariant* reply = nullptr;
    if (session_bus_->call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.gnome.Shell", "ShellVersion"), "(v)", &reply, &why)) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) version = g_variant_get_string(value, nullptr);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    if (version.empty()) {
        error = "the shell does not say its version (" + why + "): " + log();
        return;
    }

    // Its Xwayland starts at the first X client; the tests' clients, root among them, use the
    // cookie that mutter wrote.
    const bool x_ready = wait_until(
        [&] {
            x_display = display_locked_by(shell_->pid());
            xauthority = first_file(runtime_dir, ".mutter-Xwaylandauth.");
            return !x_display.empty() && !xauthority.empty();
        },
        20s);
    if (!x_ready) {
        error = "no Xwayland display of the shell: " + log();
        return;
    }
    setenv("XAUTHORITY", xauthority.c_str(), 1);  // for this process's own X clients
    const bool x_up = wait_until([&] { return XScreen(x_display).ok(); }, 30s);
    if (!x_up) error = "Xwayland did not answer on " + x_display + ": " + log();
}

GnomeShell::~GnomeShell() {
    if (!remote_session_.empty())
        session_bus_->call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(),
                           "org.gnome.Mutter.RemoteDesktop.Session", "Stop", nullptr, nullptr, nullptr, nullptr);
    if (session_bus_) session_bus_->disconnect();
    // Asked to end, the shell takes its Xwayland with it; what does not end is killed.
    if (shell_ && shell_->running()) {
        ::kill(shell_->pid(), SIGTERM);
        shell_->wait_exit(10s);
    }
    shell_.reset();
    session_bus_.reset();
    system_bus_.reset();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

std::vector<std::string> GnomeShell::session_env() const {
    return {"WAYLAND_DISPLAY=" + std::string(WAYLAND_DISPLAY), "XDG_RUNTIME_DIR=" + runtime_dir,
            "DISPLAY=" + x_display, "XAUTHORITY=" + xauthority, "DBUS_SESSION_BUS_ADDRESS=" + session_bus_->address(),
            "HOME=" + dir};
}

std::unique_ptr<Child> GnomeShell::start(const std::vector<std::string>& argv) const {
    return std::make_unique<Child>(argv, session_env());
}

std::string GnomeShell::log() const { return shell_ ? shell_->err().substr(0, 3000) : ""; }

Shot GnomeShell::screenshot() const {
    Shot shot;
    const std::string path = dir + "/shot.png";
    std::remove(path.c_str());
    if (!session_bus_->call("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                            "Screenshot", g_variant_new("(bbs)", FALSE, FALSE, path.c_str()), "(bs)", nullptr, nullptr))
        return shot;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(png);
        const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
        const int stride = cairo_image_surface_get_stride(png);
        const unsigned char* data = cairo_image_surface_get_data(png);
        shot.width = w;
        shot.height = h;
        shot.px.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t p = 0;
                std::memcpy(&p, data + y * stride + 4 * x, 4);  // premultiplied ARGB, opaque here
                const auto channel = [&](int shift) { return static_cast<int>((p >> shift) & 0xff); };
                shot.px[static_cast<std::size_t>(y * w + x)] = Rgb{channel(16), channel(8), channel(0)};
            }
    }
    cairo_surface_destroy(png);
    return shot;
}

void GnomeShell::keep_last_shot(const std::string& path) const {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::filesystem::copy_file(dir + "/shot.png", path, std::filesystem::copy_options::overwrite_existing, ec);
}

bool GnomeShell::_start_remote_desktop(std::string* why) {
    GVariant* reply = nullptr;
    if (!session_bus_->call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                            "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, "(o)", &reply, why))
        return false;
    const char* session = nullptr;
    g_variant_get(reply, "(&o)", &session);
    remote_session_ = session;
    g_variant_unref(reply);
    return session_bus_->call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(),
                              "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr, nullptr, nullptr, why);
}

bool GnomeShell::click(int x, int y) {
    std::string why;
    if (remote_session_.empty() && !_start_remote_desktop(&why)) return false;
    const auto motion = [&](double dx, double dy) {
        return session_bus_->call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(),
                                  "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerMotionRelative",
                                  g_variant_new("(dd)", dx, dy), nullptr, nullptr, &why);
    };
    const auto button = [&](bool down) {
        return session_bus_->call("org.gnome.Mutter.RemoteDesktop", remote_session_.c_str(),
                                  "org.gnome.Mutter.RemoteDesktop.Session", "NotifyPointerButton",
                                  g_variant_new("(ib)", BTN_LEFT, down ? TRUE : FALSE), nullptr, nullptr, &why);
    };
    // Relative motion only: first into the bottom-right corner, where the pointer stops (far
    // from the top-left hot corner), then back to the point.
    if (!motion(4.0 * width, 4.0 * height)) return false;
    std::this_thread::sleep_for(50ms);
    if (!motion(x - (width - 1), y - (height - 1))) return false;
    std::this_thread::sleep_for(100ms);
    if (!button(true)) return false;
    std::this_thread::sleep_for(80ms);  // held across a frame
    return button(false);
}

}  // namespace testsupport
