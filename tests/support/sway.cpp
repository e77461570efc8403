/*
 * Runs sway as an unprivileged user in a fresh temporary folder and drives it through helper
 * programs: swaymsg for commands, grim for pictures, the copied test client for the pointer. The
 * programs meant for the session all pass through as_user, which builds the command line that
 * switches user and replaces the environment. The constructor prepares folder, configuration and
 * client before it starts sway, then polls until the session answers; it leaves `error` set and
 * returns early at the first step that fails.
 */
#include "support/sway.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef HOP_TEST_CLIENT
#define HOP_TEST_CLIENT "test_client"
#endif

namespace testsupport {
namespace {

std::string slurp_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Sway::Sway(int w, int h, const std::string& config, bool xwayland) : width(w), height(h) {
    const passwd* user = getpwnam(USER);
    const group* grp = getgrnam(GROUP);
    if (!user || !grp) {
        error = std::string("no user ") + USER + " or group " + GROUP;
        return;
    }
    char templ[] = "/tmp/hop-sway-XXXXXX";
    if (!mkdtemp(templ)) {
        error = "mkdtemp failed";
        return;
    }
    dir = templ;
    // mkdtemp creates the folder for its owner alone, so USER could not reach the configuration,
    // the client or the runtime directory without this.
    chmod(dir.c_str(), 0755);
    runtime_dir = dir + "/run";
    mkdir(runtime_dir.c_str(), 0700);
    if (chown(runtime_dir.c_str(), user->pw_uid, grp->gr_gid) != 0) {
        error = "cannot give the runtime directory to " + std::string(USER);
        return;
    }
    const std::string conf = dir + "/config";
    {
        // The inner block closes the stream, which writes the configuration out before sway reads
        // it.
        std::ofstream out(conf);
        out << "output " << OUTPUT << " resolution " << w << "x" << h << " background #404040 solid_color\n"
            << (xwayland ? "xwayland enable\n" : "xwayland disable\n")
            << "default_border none\n"
            << "focus_follows_mouse no\n"
            << config << "\n";
        // Xwayland's display number reaches the test through a file that this command writes.
        if (xwayland) out << "exec sh -c 'echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/x-display\"'\n";
    }
    chmod(conf.c_str(), 0644);
    client_ = copy_in(HOP_TEST_CLIENT);
    // `display` is still empty here, so as_user passes no WAYLAND_DISPLAY to sway itself.
    sway_ = std::make_unique<Child>(as_user({"sway", "-c", conf},
                                            {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"}));
    // The socket sway listens on, then an answer on its command socket.
    const bool up = wait_until(
        [&] {
            if (!sway_->running()) return false;
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(runtime_dir, ec)) {
                const std::string name = e.path().filename();
                // The lock file beside the socket shares its prefix: "wayland-1" is taken,
                // "wayland-1.lock" is not.
                if (name.starts_with("wayland-") && !name.ends_with(".lock")) display = name;
            }
            // A socket file alone doesn't prove that sway is serving, so a command must succeed
            // too. `display` stays set between polls.
            return !display.empty() && swaymsg({"-t", "get_outputs"}) == 0;
        },
        std::chrono::seconds(15));
    if (!up) {
        error = "sway did not start: " + sway_->err().substr(0, 2000);
        return;
    }
    if (!xwayland) return;
    const bool x_up = wait_until(
        [&] {
            // The file may be missing or still empty when polled, and both read as an empty
            // string. The newline that echo adds is stripped, since it would spoil DISPLAY.
            x_display = slurp_file(runtime_dir + "/x-display");
            while (!x_display.empty() && x_display.back() == '\n') x_display.pop_back();
            // Also ends the wait when sway has exited, so success here doesn't mean that a display
            // was found; the check on x_display below tells the two apart.
            return !sway_->running() || !x_display.empty();
        },
        std::chrono::seconds(20));
    // Xwayland admits only its own user: that user lets root in (and starts it on the way).
    if (!x_up || x_display.empty())
        error = "Xwayland did not start: " + sway_->err().substr(0, 2000);
    else if (testsupport::run(as_user({"xhost", "+si:localuser:root"}, {"DISPLAY=" + x_display})) != 0)
        error = "Xwayland did not let root in";
}

Sway::~Sway() {
    // Sway goes before its folder, so that it isn't still using the files while they are removed.
    // sway_ is null when the constructor gave up early.
    if (sway_) sway_->kill_now();
    if (!dir.empty()) {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        std::filesystem::remove_all(dir, ec);
    }
}

std::string Sway::copy_in(const std::string& path) const {
    const std::string to = dir + "/" + std::filesystem::path(path).filename().string();
    std::error_code ec;
    // The copy keeps only the file name, so a second executable of the same name from another
    // folder replaces the first.
    std::filesystem::copy_file(path, to, std::filesystem::copy_options::overwrite_existing, ec);
    chmod(to.c_str(), 0755);
    return to;
}

std::vector<std::string> Sway::as_user(const std::vector<std::string>& argv, const std::vector<std::string>& env) const {
    // The order matters: setpriv drops the user, group and supplementary groups, then env -i
    // clears the inherited environment and takes NAME=value words up to the first word without
    // "=", which is the program. `env` follows the fixed settings, so it can override them, and
    // argv[0] must not contain "=".
    std::vector<std::string> out = {"setpriv", std::string("--reuid=") + USER, std::string("--regid=") + GROUP,
                                    "--clear-groups", "env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin",
                                    "HOME=" + dir, "XDG_RUNTIME_DIR=" + runtime_dir};
    if (!display.empty()) out.push_back("WAYLAND_DISPLAY=" + display);
    out.insert(out.end(), env.begin(), env.end());
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

std::unique_ptr<Child> Sway::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) const {
    return std::make_unique<Child>(as_user(argv, env));
}

int Sway::run(const std::vector<std::string>& argv, std::string* out) const {
    // The qualified name is needed, because a plain run would find this member instead of the free
    // function.
    return testsupport::run(as_user(argv), {}, out);
}

int Sway::swaymsg(const std::vector<std::string>& args, std::string* out) const {
    std::error_code ec;
    std::string sock;
    // The environment that as_user builds carries no SWAYSOCK, so the command socket is looked up
    // by its name and passed with -s. Without one the answer is -1 and nothing is run.
    for (const auto& e : std::filesystem::directory_iterator(runtime_dir, ec)) {
        const std::string name = e.path().filename();
        if (name.starts_with("sway-ipc.")) sock = e.path();
    }
    if (sock.empty()) return -1;
    std::vector<std::string> argv = {"swaymsg", "-s", sock};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, out);
}

bool Sway::set_resolution(int w, int h) {
    if (swaymsg({"output", OUTPUT, "resolution", std::to_string(w) + "x" + std::to_string(h)}) != 0) return false;
    // click and hover hand these sizes to the test client, so they change as soon as sway accepts
    // the command, and stay changed even if the wait below times out.
    width = w;
    height = h;
    return wait_until([&] { return screenshot().width == w; }, std::chrono::seconds(5));
}

Shot Sway::screenshot() const {
    const std::string path = runtime_dir + "/shot.ppm";
    // Removes the previous picture, so that it can't be taken for the new one.
    std::remove(path.c_str());
    Shot shot;
    if (run({"grim", "-t", "ppm", path}) != 0) return shot;
    const std::string data = slurp_file(path);
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like whitespace.
    in.get();
    if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return shot;
    // For "P6", "800 600" and "255" on a line each, the header takes 3 + 8 + 4 = 15 bytes, so the
    // pixels start at 15 and the file must hold at least 15 + 800 * 600 * 3 = 1440015 bytes. A
    // shorter file gives an empty shot.
    const auto start = static_cast<std::size_t>(in.tellg());
    if (data.size() < start + static_cast<std::size_t>(w * h * 3)) return shot;
    shot.width = w;
    shot.height = h;
    shot.px.resize(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < shot.px.size(); ++i) {
        // Pixels are stored row by row: at width 800, i = 801 is x 1, y 1, read from start + 2403.
        // Reading through unsigned char keeps a value such as 200 from turning negative where char
        // is signed.
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start + 3 * i);
        shot.px[i] = Rgb{p[0], p[1], p[2]};
    }
    return shot;
}

std::unique_ptr<Child> Sway::hover(int x, int y) const {
    // The client gets the output's size along with the position. Unlike click, this returns
    // without waiting, and the caller owns the running process.
    return start({client_, "move", std::to_string(x), std::to_string(y), std::to_string(width),
                  std::to_string(height)});
}

int Sway::click(int x, int y) const {
    return run({client_, "click", std::to_string(x), std::to_string(y), std::to_string(width), std::to_string(height)});
}

void Sway::kill_now() {
    // sway_ is kept rather than reset, so the destructor calls kill_now on it again.
    if (sway_) sway_->kill_now();
}

}  // namespace testsupport
