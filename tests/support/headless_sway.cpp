/*
 * Brings up a compositor with an X server inside it as another user, waits until both can be used,
 * and turns the compositor's picture into pixels. The constructor does all the setup in order:
 * folder, configuration, process, display names, X access. The first step that fails puts its
 * reason in the public error string, which is what ok() looks at. The names it learns on the way
 * are what screenshot() later hands to grim. The destructor also copes with a setup that stopped
 * halfway, since it checks for the process and the folder separately.
 */
#include "support/headless_sway.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {
namespace {

// A file that does not exist yet gives an empty string, not an error; the constructor's polling
// relies on this to mean "not ready".
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

HeadlessSway::HeadlessSway(int width, int height) {
    const passwd* user = getpwnam(USER);
    const group* grp = getgrnam(GROUP);
    if (user == nullptr || grp == nullptr) {
        error = std::string("no user ") + USER + " or group " + GROUP;
        return;
    }
    // A writable array, because mkdtemp replaces the X's in place.
    char templ[] = "/tmp/hoptest-sway-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        error = "no private folder";
        return;
    }
    dir = templ;
    // mkdtemp creates the folder with mode 0700 for the calling user; without this, USER could not
    // pass through it to the configuration and the runtime directory.
    chmod(dir.c_str(), 0755);
    runtime_dir = dir + "/run";
    mkdir(runtime_dir.c_str(), 0700);
    // The directory was just made by this process with mode 0700, so until it changes hands the
    // session's user could not create its sockets or the x-display file there.
    if (chown(runtime_dir.c_str(), user->pw_uid, grp->gr_gid) != 0) {
        error = "cannot give the runtime directory to " + std::string(USER);
        return;
    }
    // Xwayland's display number reaches the test through a file that sway's first command writes.
    const std::string config = dir + "/config";
    std::ofstream(config) << "output HEADLESS-1 resolution " << width << "x" << height
                          << " position 0 0 background #404040 solid_color\n"
                          << "xwayland enable\n"
                          << "exec sh -c 'echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/x-display\"'\n";
    // Sets the mode explicitly, so that a strict umask cannot keep USER from reading the
    // configuration.
    chmod(config.c_str(), 0644);
    const std::vector<std::string> as_user = {"setpriv", std::string("--reuid=") + USER,
                                              std::string("--regid=") + GROUP, "--clear-groups"};
    std::vector<std::string> argv = as_user;
    argv.insert(argv.end(), {"sway", "-c", config});
    sway_ = std::make_unique<Child>(argv, std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY",
                                                                   "XDG_RUNTIME_DIR=" + runtime_dir, "HOME=" + dir,
                                                                   "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                                                   "WLR_LIBINPUT_NO_DEVICES=1"});
    const std::string x_file = runtime_dir + "/x-display";
    // The wait also ends when sway exits, so a failed start is reported at once and not after 20
    // seconds. That is why x_display is checked again below: "up" alone may just mean that sway
    // has died. A file holding only a newline counts as empty, and the wait goes on.
    const bool up = wait_until(
        [&] {
            x_display = read_all(x_file);
            while (!x_display.empty() && x_display.back() == '\n') x_display.pop_back();
            return !sway_->running() || !x_display.empty();
        },
        std::chrono::seconds(20));
    if (!up || x_display.empty()) {
        error = "sway did not start: " + sway_->err().substr(0, 2000);
        return;
    }
    wayland_display = "wayland-1";
    // The name above is only a fallback: a socket found here replaces it. The .lock file beside
    // the socket has the same prefix and must be skipped.
    for (const auto& e : std::filesystem::directory_iterator(runtime_dir)) {
        const std::string name = e.path().filename();
        if (name.starts_with("wayland-") && !name.ends_with(".lock")) wayland_display = name;
    }
    // Xwayland admits only its own user: that user lets root in (and starts it on the way).
    argv = as_user;
    argv.insert(argv.end(), {"xhost", "+si:localuser:root"});
    if (run(argv, {"DISPLAY=" + x_display, "XDG_RUNTIME_DIR=" + runtime_dir, "HOME=" + dir}) != 0)
        error = "Xwayland did not let root in";
}

HeadlessSway::~HeadlessSway() {
    if (sway_ && sway_->running()) {
        ::kill(sway_->pid(), SIGTERM);  // Xwayland ends with it
        sway_->wait_exit(std::chrono::seconds(5));
    }
    // The process has to be gone before its folder is removed, or it could still be writing into
    // the runtime directory.
    sway_.reset();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

Shot HeadlessSway::screenshot() const {
    std::string data;
    Shot shot;
    if (run({"grim", "-t", "ppm", "-"}, {"XDG_RUNTIME_DIR=" + runtime_dir, "WAYLAND_DISPLAY=" + wayland_display},
            &data) != 0)
        return shot;
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would be
    // wrong, as a first pixel byte of 10 or 32 would pass for whitespace.
    in.get();
    // Numbers that cannot be read leave a zero behind, so this also catches empty or garbled
    // output. A maximum of 255 means one byte per channel, which the copying below assumes.
    if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return shot;
    const auto start = static_cast<std::size_t>(in.tellg());
    const auto count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Guards the loop against output that was cut short. For a 4 x 2 picture with the 11-byte
    // header "P6\n4 2\n255\n", at least 11 + 3 * 8 = 35 bytes are needed.
    if (data.size() < start + 3 * count) return shot;
    shot.width = w;
    shot.height = h;
    shot.px.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start + 3 * i);
        shot.px[i] = Rgb{p[0], p[1], p[2]};
    }
    return shot;
}

}  // namespace testsupport
