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
// Last: Xlib's macros (None, Bool, Status) would take names of the headers above.
#ifdef HOP_HAVE_XCOMPOSITE
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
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
    binary_ = dir + "/bin/kwin_wayland";
    std::error_code ec;
    std::filesystem::copy_file(find_on_path("kwin_wayland"), binary_, ec);
    if (ec) {
        error = "cannot copy kwin_wayland: " + ec.message();
        return;
    }
    chmod(binary_.c_str(), 0755);
    const auto logical = [&](int px) { return std::to_string(std::lround(px / scale)); };
    const std::vector<std::string> size = {"--width", logical(w), "--height", logical(h), "--scale",
                                           std::to_string(scale), "--output-count", std::to_string(outputs)};
    // Whether this machine's KWin composes its virtual outputs without OpenGL: learnt at the
    // first start in this process; the later ones go nested at once.
    static bool without_opengl = false;
    if (!without_opengl) {
        std::vector<std::string> backend = {"--virtual"};
        backend.insert(backend.end(), size.begin(), size.end());
        if (!_launch(backend, outputs)) return;
        if (_compositing() != "qpainter") {
#ifdef HOP_HAVE_FAKE_INPUT
            if (!_connect_pointer(&why)) pointer_error = why + "; KWin: " + log();
#endif
            return;
        }
        without_opengl = true;
        _stop();
    }
    nested = true;
    if (!_start_host()) return;
    std::vector<std::string> backend = {"--x11-display", host_->display()};
    backend.insert(backend.end(), size.begin(), size.end());
    if (!_launch(backend, outputs)) return;
    // Its outputs start at scale 1 whatever --scale says (KWin 6.3): each is given the scale.
    for (int i = 0; i < outputs && scale != 1.0; ++i)
        if (!set_output(i, true, scale, &why)) {
            error = "cannot give the nested KWin's output " + std::to_string(i) + " its scale: " + why;
            return;
        }
#ifdef HOP_HAVE_FAKE_INPUT
    if (!_connect_pointer(&why)) pointer_error = why + "; KWin: " + log();
#endif
}

bool KWin::_launch(const std::vector<std::string>& backend, int outputs) {
    std::vector<std::string> argv = {binary_};
    argv.insert(argv.end(), backend.begin(), backend.end());
    argv.insert(argv.end(), {"--socket", WAYLAND_DISPLAY});
    kwin_ = std::make_unique<Child>(
        argv, std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime_dir, "HOME=" + dir + "/home",
                                       "XDG_CONFIG_HOME=" + dir + "/config", "XDG_DATA_HOME=" + dir + "/data",
                                       "XDG_CACHE_HOME=" + dir + "/cache",
                                       "DBUS_SESSION_BUS_ADDRESS=" + bus_->address(),
                                       "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", "KWIN_COMPOSE=O2", "DISPLAY",
                                       "XAUTHORITY"});
    // Up once its socket is there and a picture of every output comes back whole; on the virtual
    // backend also once it says it composes without OpenGL (and so takes no screenshots).
    const bool up = wait_until(
        [&] {
            if (!kwin_->running()) return true;
            if (!std::filesystem::exists(runtime_dir + "/" + WAYLAND_DISPLAY)) return false;
            if (!nested && _compositing() == "qpainter") return true;
            for (int i = 0; i < outputs; ++i)
                if (screenshot(i).width != width) return false;
            return true;
        },
        60s);
    if (!up || !kwin_->running()) {
        error = std::string("kwin_wayland ") + (nested ? "nested on Xvfb" : "on its virtual backend") +
                " did not start, or gave no picture of " + std::to_string(width) + "x" + std::to_string(height) +
                " px (" + std::to_string(last_.width) + "x" + std::to_string(last_.height) + "): " + log();
        return false;
    }
    return true;
}

void KWin::_stop() {
    pointer_.reset();
    if (kwin_ && kwin_->running()) {
        ::kill(kwin_->pid(), SIGTERM);
        kwin_->wait_exit(10s);
    }
    kwin_.reset();  // killed if it did not end
    // The next KWin listens on the same socket.
    std::error_code ec;
    for (const char* end : {"", ".lock"}) std::filesystem::remove(runtime_dir + "/" + WAYLAND_DISPLAY + end, ec);
}

std::string KWin::_compositing() const {
    GVariant* reply = nullptr;
    if (!bus_->call("org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.kde.kwin.Compositing", "compositingType"), "(v)", &reply))
        return "";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const std::string type = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    g_variant_unref(value);
    g_variant_unref(reply);
    return type == "none" ? "" : type;
}

KWin::~KWin() {
    _stop();
    bus_.reset();
#ifdef HOP_HAVE_XCOMPOSITE
    if (host_x_) XCloseDisplay(host_x_);
#endif
    host_.reset();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

#ifdef HOP_HAVE_XCOMPOSITE

namespace {

int no_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// An X server a little larger than an output, its pointer parked in the margin outside the output
// windows (all at its top-left corner), its top-level windows redirected off the screen.
bool KWin::_start_host() {
    host_ = std::make_unique<Xvfb>(width + 16, height + 16);
    if (host_->ok()) host_x_ = XOpenDisplay(host_->display().c_str());
    if (!host_x_) {
        error = "the Xvfb for a nested KWin did not start";
        return false;
    }
    int event = 0, failure = 0;
    if (!XCompositeQueryExtension(host_x_, &event, &failure)) {
        error = "the Xvfb for a nested KWin has no Composite extension";
        return false;
    }
    const Window root = DefaultRootWindow(host_x_);
    XWarpPointer(host_x_, None, root, 0, 0, 0, 0, width + 8, height + 8);
    XCompositeRedirectSubwindows(host_x_, root, CompositeRedirectManual);
    XSync(host_x_, False);
    return true;
}

// The contents of the `index`-th of KWin's output windows (made in the order of its outputs, so
// with ascending ids), as the X server keeps them.
Shot KWin::_read_window(int index) const {
    Shot shot;
    const XErrorHandler before = XSetErrorHandler(no_x_errors);  // a window may go meanwhile
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> outputs;
    if (XQueryTree(host_x_, DefaultRootWindow(host_x_), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(host_x_, children[i], &a) && a.c_class == InputOutput)
                outputs.push_back(children[i]);
        }
        if (children) XFree(children);
    }
    std::sort(outputs.begin(), outputs.end());
    XWindowAttributes a;
    if (index >= 0 && index < static_cast<int>(outputs.size()) &&
        XGetWindowAttributes(host_x_, outputs[static_cast<std::size_t>(index)], &a) && a.map_state == IsViewable) {
        const Pixmap contents = XCompositeNameWindowPixmap(host_x_, outputs[static_cast<std::size_t>(index)]);
        const Pixels p = read_drawable(host_x_, contents, 0, 0, a.width, a.height);
        XFreePixmap(host_x_, contents);
        shot.width = p.width;
        shot.height = p.height;
        shot.px.reserve(p.px.size());
        for (const std::uint32_t v : p.px)
            shot.px.push_back(Rgb{static_cast<int>(v >> 16 & 0xff), static_cast<int>(v >> 8 & 0xff),
                                  static_cast<int>(v & 0xff)});
    }
    XSync(host_x_, False);
    XSetErrorHandler(before);
    if (shot.width > 0) last_ = shot;
    return shot;
}

#else

bool KWin::_start_host() {
    error = "KWin composes here without OpenGL and so takes no screenshots, and these tests were built without "
            "Composite (libxcomposite-dev) to read a nested KWin's windows";
    return false;
}
Shot KWin::_read_window(int) const { return {}; }

#endif

// KWin lets a client use its restricted protocols when a desktop entry of the client's own
// executable asks for them: this test program's entry asks for fake input. KWin finds entries
// through KDE's service cache, which KDE Frameworks 6 fills only with the entries an application
// menu takes in (applications.menu, which a system without Plasma lacks): a private menu of all
// entries comes with it (Frameworks 5 bring a menu of their own, kf5-applications.menu).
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
    std::filesystem::create_directories(dir + "/config/menus", ec);
    std::ofstream menu(dir + "/config/menus/applications.menu");
    menu << "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
         << " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
         << "<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>\n";
    if (!entry || !menu) *why = "cannot write the desktop entry or the menu";
    return entry && menu;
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
    if (nested) return _read_window(0);
    return _capture("CaptureActiveScreen", g_variant_new("(@a{sv}h)", native_resolution(), 0));
}

// The virtual backend names its outputs Virtual-0, Virtual-1, ... in their order.
Shot KWin::screenshot(int index) const {
    if (nested) return _read_window(index);
    const std::string name = "Virtual-" + std::to_string(index);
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
