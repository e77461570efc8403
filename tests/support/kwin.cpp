#include "support/kwin.h"

#include <cairo.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#if defined(HOP_HAVE_FAKE_INPUT) || defined(HOP_HAVE_OUTPUT_MANAGEMENT)
#include <wayland-client.h>
#endif
#ifdef HOP_HAVE_FAKE_INPUT
#include "fake-input-client.h"
#endif
#ifdef HOP_HAVE_OUTPUT_MANAGEMENT
#include "kde-output-device-v2-client.h"
#include "kde-output-management-v2-client.h"
#endif

namespace testsupport {
namespace {

using namespace std::chrono_literals;

constexpr const char* FAKE_INPUT = "org_kde_kwin_fake_input";
constexpr const char* OUTPUT_DEVICE = "kde_output_device_v2";
constexpr const char* OUTPUT_MANAGEMENT = "kde_output_management_v2";

// What `fd` gives until its end, or until `limit` has passed.
std::string read_to_end(int fd, std::chrono::milliseconds limit) {
    std::string data;
    char buf[1 << 16];
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

// The first `name` on PATH; empty when there is none.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin";
    for (std::size_t start = 0, end = 0; start <= folders.size(); start = end + 1) {
        end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The screenshot's options: in device px.
GVariant* native_resolution() {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&options);
}

std::uint32_t lookup_uint(GVariant* dict, const char* key) {
    std::uint32_t value = 0;
    g_variant_lookup(dict, key, "u", &value);
    return value;
}

}  // namespace

#ifdef HOP_HAVE_FAKE_INPUT

// A connection of this process to KWin that holds a fake input device: the seat has a pointer
// for as long as it is open.
struct KWin::Pointer {
    wl_display* display = nullptr;
    org_kde_kwin_fake_input* input = nullptr;

    ~Pointer() {
        if (display) wl_display_disconnect(display);
    }
    bool sent() { return wl_display_roundtrip(display) >= 0; }
};

namespace {

const wl_registry_listener REGISTRY = {
    .global =
        [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
            auto& input = *static_cast<org_kde_kwin_fake_input**>(data);
            // Absolute motion came with version 3.
            if (std::strcmp(interface, FAKE_INPUT) == 0 && version >= 3)
                input = static_cast<org_kde_kwin_fake_input*>(
                    wl_registry_bind(r, name, &org_kde_kwin_fake_input_interface, 3));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

constexpr std::uint32_t BTN_LEFT = 0x110;  // the kernel's code of the left button

}  // namespace

bool KWin::_connect_pointer(std::string* why) {
    auto p = std::make_unique<Pointer>();
    p->display = wl_display_connect((runtime_dir + "/" + WAYLAND_DISPLAY).c_str());
    if (!p->display) {
        *why = "cannot connect to its Wayland display";
        return false;
    }
    wl_registry* registry = wl_display_get_registry(p->display);
    wl_registry_add_listener(registry, &REGISTRY, &p->input);
    if (wl_display_roundtrip(p->display) < 0 || !p->input) {
        *why = std::string("KWin offers no ") + FAKE_INPUT + " (version 3) to this program";
        return false;
    }
    org_kde_kwin_fake_input_authenticate(p->input, "hoplarkette tests", "the pointer of the tests");
    if (!p->sent()) {
        *why = "the fake input device was refused";
        return false;
    }
    pointer_ = std::move(p);
    return true;
}

bool KWin::move(int x, int y) {
    if (!pointer_) return false;
    // KWin places the pointer in logical px: onto the middle of the device px.
    org_kde_kwin_fake_input_pointer_motion_absolute(pointer_->input, wl_fixed_from_double((x + 0.5) / scale),
                                                    wl_fixed_from_double((y + 0.5) / scale));
    return pointer_->sent();
}

bool KWin::click(int x, int y) {
    if (!move(x, y)) return false;
    org_kde_kwin_fake_input_button(pointer_->input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    if (!pointer_->sent()) return false;
    org_kde_kwin_fake_input_button(pointer_->input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    return pointer_->sent();
}

#else

struct KWin::Pointer {};
bool KWin::_connect_pointer(std::string*) { return false; }
bool KWin::move(int, int) { return false; }
bool KWin::click(int, int) { return false; }

#endif

KWin::KWin(int w, int h, double s, int outputs) : width(w), height(h), scale(s) {
    dir = session_folder("kwin");
    if (dir.empty()) {
        error = "mkdtemp failed";
        return;
    }
    runtime_dir = dir + "/run";
    for (const char* sub : {"/home", "/config", "/data", "/data/applications", "/cache", "/bin"})
        mkdir((dir + sub).c_str(), 0700);

    bus_ = std::make_unique<PrivateBus>(dir + "/bus");
    if (!bus_->wait_ready(10s)) {
        error = "the private bus did not start: " + bus_->log();
        return;
    }
    std::string why;
    if (!_trust_this_program(&why)) {
        error = why;
        return;
    }
    // Debian's binary carries a file capability that a container may refuse to exec: a plain
    // copy runs (under its own name, which KWin reads).
    const std::string binary = dir + "/bin/kwin_wayland";
    std::error_code ec;
    std::filesystem::copy_file(find_on_path("kwin_wayland"), binary, ec);
    if (ec) {
        error = "cannot copy kwin_wayland: " + ec.message();
        return;
    }
    chmod(binary.c_str(), 0755);
    const auto logical = [&](int px) { return std::to_string(std::lround(px / scale)); };
    kwin_ = std::make_unique<Child>(
        std::vector<std::string>{binary, "--virtual", "--width", logical(w), "--height", logical(h), "--scale",
                                 std::to_string(scale), "--output-count", std::to_string(outputs), "--socket",
                                 WAYLAND_DISPLAY},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_dir, "HOME=" + dir + "/home",
                                 "XDG_CONFIG_HOME=" + dir + "/config", "XDG_DATA_HOME=" + dir + "/data",
                                 "XDG_CACHE_HOME=" + dir + "/cache", "DBUS_SESSION_BUS_ADDRESS=" + bus_->address(),
                                 "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", "KWIN_COMPOSE=O2", "DISPLAY", "XAUTHORITY"});
    // Up once its socket is there and a screenshot of the whole output comes back.
    const bool up = wait_until(
        [&] {
            if (!kwin_->running()) return true;
            return std::filesystem::exists(runtime_dir + "/" + WAYLAND_DISPLAY) && screenshot().width == width;
        },
        60s);
    if (!up || !kwin_->running()) {
        error = "kwin_wayland did not start, or gave no screenshot of " + std::to_string(w) + "x" + std::to_string(h) +
                " px (" + std::to_string(last_.width) + "x" + std::to_string(last_.height) + "): " + log();
        return;
    }
#ifdef HOP_HAVE_FAKE_INPUT
    if (!_connect_pointer(&why)) pointer_error = why;
#endif
}

KWin::~KWin() {
    pointer_.reset();
    if (kwin_ && kwin_->running()) {
        ::kill(kwin_->pid(), SIGTERM);
        kwin_->wait_exit(10s);
    }
    kwin_.reset();  // killed if it did not end
    bus_.reset();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

// KWin lets a client use its restricted protocols when a desktop entry of the client's own
// executable asks for them: this test program's entry asks for fake input.
bool KWin::_trust_this_program(std::string* why) const {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) {
        *why = "cannot find this program's path: " + ec.message();
        return false;
    }
    std::ofstream entry(dir + "/data/applications/hoplarkette-tests.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=hoplarkette tests\nNoDisplay=true\n"
          << "Exec=\"" << self.string() << "\"\n"
          << "X-KDE-Wayland-Interfaces=" << FAKE_INPUT << "," << OUTPUT_DEVICE << "," << OUTPUT_MANAGEMENT << "\n";
    if (!entry) *why = "cannot write the desktop entry";
    return static_cast<bool>(entry);
}

std::vector<std::string> KWin::session_env() const {
    return {"WAYLAND_DISPLAY=" + std::string(WAYLAND_DISPLAY), "XDG_RUNTIME_DIR=" + runtime_dir,
            "DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "HOME=" + dir + "/home", "DISPLAY"};
}

std::unique_ptr<Child> KWin::start(const std::vector<std::string>& argv) const {
    return std::make_unique<Child>(argv, session_env());
}

std::string KWin::log() const { return kwin_ ? kwin_->err().substr(0, 3000) : ""; }

#ifdef HOP_HAVE_OUTPUT_MANAGEMENT

namespace {

// The outputs (in the order announced) and the configuration interface, on a connection of
// their own; and how a configuration ended: 0 while waiting, 1 applied, -1 failed.
struct OutputSettings {
    std::vector<kde_output_device_v2*> devices;
    kde_output_management_v2* management = nullptr;
    int outcome = 0;
};

const wl_registry_listener OUTPUT_REGISTRY = {
    .global =
        [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& o = *static_cast<OutputSettings*>(data);
            if (std::strcmp(interface, OUTPUT_DEVICE) == 0)
                o.devices.push_back(static_cast<kde_output_device_v2*>(
                    wl_registry_bind(r, name, &kde_output_device_v2_interface, 1)));
            else if (std::strcmp(interface, OUTPUT_MANAGEMENT) == 0)
                o.management = static_cast<kde_output_management_v2*>(
                    wl_registry_bind(r, name, &kde_output_management_v2_interface, 1));
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const kde_output_configuration_v2_listener CONFIGURATION = {
    .applied = [](void* data, kde_output_configuration_v2*) { static_cast<OutputSettings*>(data)->outcome = 1; },
    .failed = [](void* data, kde_output_configuration_v2*) { static_cast<OutputSettings*>(data)->outcome = -1; },
};

}  // namespace

bool KWin::can_rescale() { return true; }

bool KWin::set_scale(double s, std::string* why) {
    if (!set_output(0, true, s, why)) return false;
    scale = s;
    return true;
}

bool KWin::set_output(int index, bool enabled, double s, std::string* why) {
    wl_display* display = wl_display_connect((runtime_dir + "/" + WAYLAND_DISPLAY).c_str());
    if (!display) {
        *why = "cannot connect to its Wayland display";
        return false;
    }
    OutputSettings o;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &OUTPUT_REGISTRY, &o);
    bool done = false;
    if (wl_display_roundtrip(display) < 0 || static_cast<int>(o.devices.size()) <= index || !o.management) {
        *why = std::string("KWin offers no ") + OUTPUT_DEVICE + " " + std::to_string(index) + " or " +
               OUTPUT_MANAGEMENT + " to this program";
    } else {
        kde_output_configuration_v2* config = kde_output_management_v2_create_configuration(o.management);
        kde_output_configuration_v2_add_listener(config, &CONFIGURATION, &o);
        kde_output_device_v2* device = o.devices[static_cast<std::size_t>(index)];
        kde_output_configuration_v2_enable(config, device, enabled ? 1 : 0);
        if (enabled) kde_output_configuration_v2_scale(config, device, wl_fixed_from_double(s));
        kde_output_configuration_v2_apply(config);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (o.outcome == 0 && std::chrono::steady_clock::now() < deadline && wl_display_roundtrip(display) >= 0)
            std::this_thread::sleep_for(10ms);
        done = o.outcome == 1;
        if (!done) *why = o.outcome < 0 ? "KWin refused the configuration" : "KWin did not answer the configuration";
        kde_output_configuration_v2_destroy(config);
    }
    // Neither the output nor the configuration interface has a request to let go of it.
    for (kde_output_device_v2* device : o.devices) kde_output_device_v2_destroy(device);
    if (o.management) kde_output_management_v2_destroy(o.management);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return done;
}

#else

bool KWin::can_rescale() { return false; }
bool KWin::set_scale(double, std::string* why) {
    *why = "built without KWin's output configuration protocol";
    return false;
}
bool KWin::set_output(int, bool, double, std::string* why) { return set_scale(0, why); }

#endif

// KWin answers with the picture's size and format, and writes its pixels into the pipe it is
// given, possibly after the answer: the pipe is read meanwhile until KWin closes its end.
Shot KWin::screenshot() const {
    return _capture("CaptureActiveScreen", g_variant_new("(@a{sv}h)", native_resolution(), 0));
}

Shot KWin::screenshot(const std::string& name) const {
    return _capture("CaptureScreen", g_variant_new("(s@a{sv}h)", name.c_str(), native_resolution(), 0));
}

Shot KWin::_capture(const char* method, GVariant* arguments) const {
    Shot shot;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        g_variant_unref(g_variant_ref_sink(arguments));
        return shot;
    }
    std::string data;
    std::thread reader([&] { data = read_to_end(fds[0], 10s); });
    GVariant* reply = nullptr;
    const bool answered = bus_->call("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", method,
                                     arguments, "(a{sv})", &reply, nullptr, fds[1]);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    if (!answered) return shot;
    GVariant* results = g_variant_get_child_value(reply, 0);
    const std::uint32_t w = lookup_uint(results, "width"), h = lookup_uint(results, "height");
    const std::uint32_t stride = lookup_uint(results, "stride"), format = lookup_uint(results, "format");
    g_variant_unref(results);
    g_variant_unref(reply);
    // QImage's 32-bit formats (RGB32, ARGB32, ARGB32_Premultiplied): B, G, R, A bytes here;
    // the composed output is opaque.
    if (format < 4 || format > 6 || stride < 4 * w || data.size() < std::size_t{stride} * h) return shot;
    shot.width = static_cast<int>(w);
    shot.height = static_cast<int>(h);
    shot.px.resize(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + y * stride + 4 * x;
            shot.px[y * w + x] = Rgb{p[2], p[1], p[0]};
        }
    last_ = shot;
    return shot;
}

void KWin::keep_last_shot(const std::string& path) const {
    if (last_.px.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, last_.width, last_.height);
    auto* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < last_.height; ++y)
        for (int x = 0; x < last_.width; ++x) {
            const Rgb c = last_.at(x, y);
            const auto p = static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
            std::memcpy(data + y * stride + 4 * x, &p, 4);
        }
    cairo_surface_mark_dirty(image);
    cairo_surface_write_to_png(image, path.c_str());
    cairo_surface_destroy(image);
}

}  // namespace testsupport
