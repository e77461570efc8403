// What other programs can do to the running circus and what it does behind the user's back:
// no other X client can run code in it through Tk's `send`, and while it runs it writes no
// file and talks to nothing but the X server (and, in a Wayland session, the compositor and the
// session bus).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_evdev.h"
#include "support/fake_seat.h"
#include "support/xscreen.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::FakeEvdev;
using testsupport::wait_until;
using testsupport::XScreen;
using testsupport::Xvfb;

namespace {

constexpr const char* TITLE = "Hoplarkette_Overlay";

// A path in /tmp that nothing uses yet (the file itself is not left behind).
std::string fresh_path(const char* stem) {
    std::string path = std::string("/tmp/hoptest-") + stem + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    std::remove(path.c_str());
    return path;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A file in /tmp holding `text`, removed with this object.
struct TempFile {
    std::string path;
    TempFile(const char* stem, const std::string& text) : path(fresh_path(stem)) { std::ofstream(path) << text; }
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A Tk application that answers `send`; it is started with its name (`-name`), since a rename
// with `tk appname` can lose the new name to another client that lists the names meanwhile.
const char* const CONTROL_TCL = R"(wm withdraw .
set ::x 0
puts "ready as [tk appname]"
flush stdout
)";

// Checks that `send` works on this display by setting a variable in the control and making it
// run a command; then sends a command that would create a marker file to every other
// application name the display lists, and to the names an embedded Tk would take. Names that
// are stale or refuse just answer an error; each attempt is reported on its own line.
const char* const PROBE_TCL = R"(wm withdraw .
lassign $argv control marker control_marker
set deadline [expr {[clock milliseconds] + 20000}]
while {$control ni [winfo interps]} {
    if {[clock milliseconds] > $deadline} { puts "the control never registered: [winfo interps]"; exit 2 }
    after 50
}
send $control {set ::x 1}
puts "control x=[send $control {set ::x}]"
send $control [list exec touch $control_marker]
set names [winfo interps]
lappend names tk hoplarkette Hoplarkette_Overlay
foreach name [lsort -unique $names] {
    if {$name eq [tk appname] || $name eq $control} continue
    set rc [catch {send $name [list exec touch $marker]} res]
    puts "sent to {$name}: $rc $res"
}
exit 0
)";

TEST(Send, OnlyThePlainTkControlRunsWhatOtherClientsSend) {
    Xvfb xvfb(640, 400);
    ASSERT_TRUE(xvfb.ok());
    XScreen screen(xvfb.display());
    ASSERT_TRUE(screen.ok());
    const std::vector<std::string> env = {"DISPLAY=" + xvfb.display()};
    Child program({HOP_PROGRAM}, env);
    ASSERT_TRUE(wait_until([&] { return screen.find(TITLE).has_value() && screen.find_sized(22, 22); }, 10s))
        << program.err();

    TempFile control_tcl("control-tcl", CONTROL_TCL);
    TempFile probe_tcl("probe-tcl", PROBE_TCL);
    const std::string marker = fresh_path("sent-marker");
    const std::string control_marker = fresh_path("control-marker");
    const std::string control_name = "hopcontrol" + std::to_string(getpid());

    Child control({"wish8.6", control_tcl.path, "-name", control_name}, env);
    ASSERT_TRUE(wait_until([&] { return control.out().find("ready as " + control_name) != std::string::npos; }, 20s))
        << control.out() << control.err();
    Child probe({"wish8.6", probe_tcl.path, control_name, marker, control_marker}, env);
    const int probe_status = probe.wait_exit(60s);
    const std::string said = probe.out() + probe.err() + (control.running() ? "" : "(the control ended) ") +
                             control.err();

    // The control proves that send reaches an ordinary Tk application here and runs commands.
    EXPECT_EQ(probe_status, 0) << said;
    EXPECT_NE(said.find("control x=1"), std::string::npos) << said;
    EXPECT_TRUE(exists(control_marker)) << said;
    // The names an embedded Tk would take were tried and refused.
    EXPECT_NE(said.find("sent to {tk}: 1"), std::string::npos) << said;
    // Nothing sent ran in the program, and it is still showing its stage.
    EXPECT_FALSE(exists(marker)) << said;
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(screen.find(TITLE).has_value());
    EXPECT_EQ(program.err(), "");

    std::remove(marker.c_str());
    std::remove(control_marker.c_str());
}

// One traced system call of interest.
struct Call {
    int pid = 0;       // the process that made it
    std::string name;  // openat, open, creat, socket, connect
    std::string args;  // the text between the parentheses as strace printed it (maybe cut short)
};

// Parses `strace -f -o` output: "PID name(args) = result", calls split by other threads
// ("<unfinished ...>" / "<... name resumed>") keep the part that names the path and flags.
std::vector<Call> traced_calls(const std::string& trace) {
    std::vector<Call> calls;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string rest = line.substr(space + 1);
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        const auto open = rest.find('(');
        if (open == std::string::npos || rest.starts_with("<...") || rest.starts_with("+++") ||
            rest.starts_with("---"))
            continue;
        // A process killed in the middle of a call shows as "???( <unfinished ...>": strace could
        // no longer read which call it was, and it never finished.
        if (rest.starts_with("?\?\?(") && rest.find("<unfinished ...>") != std::string::npos) continue;
        Call call{std::atoi(line.c_str()), rest.substr(0, open), rest.substr(open + 1)};
        const auto close = call.args.rfind(')');
        if (close != std::string::npos) call.args.erase(close);
        calls.push_back(call);
    }
    return calls;
}

// The first quoted string of a call's arguments.
std::string quoted(const std::string& args) {
    const auto a = args.find('"');
    const auto b = a == std::string::npos ? a : args.find('"', a + 1);
    return b == std::string::npos ? std::string() : args.substr(a + 1, b - a - 1);
}

bool opens_for_writing(const Call& call) {
    if (call.name == "creat") return true;
    for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"})
        if (call.args.find(flag) != std::string::npos) return true;
    return false;
}

// Writes that are not the program's own: devices, and fontconfig refreshing its font cache.
bool harmless_write(const std::string& path) {
    return path.starts_with("/dev/") || (path.find("fontconfig") != std::string::npos &&
                                         path.find("cache") != std::string::npos);
}

// The X server's local socket, in the abstract namespace or the file system.
bool x_server_socket(const std::string& args) {
    return args.find("sun_path=@\"/tmp/.X11-unix/X") != std::string::npos ||
           args.find("sun_path=\"/tmp/.X11-unix/X") != std::string::npos;
}

// Checks each traced call: local sockets only, connections only to the X server (or the name
// service cache), files opened for writing only where that is harmless, and the kernel's input
// devices only opened to read, never asked through ioctl and never written. Answers the number
// of connections to the X server.
// `wayland_socket`: the Wayland compositor's socket, and `session_bus`: the session bus's (GNOME
// says there what it is and when its screen saver is on), which the program may ask too.
int check_calls(const std::string& trace, const std::string& wayland_socket = "", const std::string& session_bus = "") {
    int x_connections = 0;
    for (const Call& call : traced_calls(trace)) {
        if (call.name == "socket") {
            EXPECT_TRUE(call.args.starts_with("AF_UNIX")) << "a socket other than a local one: " << call.args;
        } else if (call.name == "connect") {
            // Besides the X server, only the C library's name-service cache socket (looked up
            // for the user's own account name while Tcl starts) may be asked.
            if (x_server_socket(call.args))
                ++x_connections;
            else if (!wayland_socket.empty() && call.args.find("sun_path=\"" + wayland_socket + "\"") != std::string::npos)
                continue;
            else if (!session_bus.empty() && call.args.find("sun_path=\"" + session_bus + "\"") != std::string::npos)
                continue;
            else
                EXPECT_NE(call.args.find("sun_path=\"/var/run/nscd/socket\""), std::string::npos)
                    << "connects elsewhere: " << call.args;
        } else if (call.args.find("</dev/input/") != std::string::npos) {
            ADD_FAILURE() << "acts on an input device: " << call.name << "(" << call.args << ")";
        } else if (quoted(call.args).starts_with("/dev/input/")) {
            EXPECT_FALSE(opens_for_writing(call)) << "opens an input device for writing: " << call.args;
        } else if (opens_for_writing(call)) {
            EXPECT_TRUE(harmless_write(quoted(call.args))) << "opens for writing: " << call.name << "("
                                                           << call.args << ")";
        }
    }
    return x_connections;
}

TEST(Privacy, AStormWritesNoFileAndTalksOnlyToTheXServer) {
    Xvfb xvfb(640, 400);
    ASSERT_TRUE(xvfb.ok());
    XScreen screen(xvfb.display());
    ASSERT_TRUE(screen.ok());
    const std::string trace_path = fresh_path("strace");
    Child program({"strace", "-f", "-qq", "-o", trace_path, "-e", "trace=openat,open,creat,socket,connect",
                   HOP_PROGRAM},
                  {"DISPLAY=" + xvfb.display()});
    ASSERT_TRUE(wait_until([&] { return screen.find(TITLE).has_value() && screen.find_sized(22, 22); }, 20s))
        << program.err();

    // Cursor jumps, both buttons, typing and the close button's hover, each held across a poll.
    std::vector<std::string> storm;
    for (int i = 0; i < 8; ++i) {
        storm.insert(storm.end(), {"mousemove", i % 2 ? "630" : "5", i % 2 ? "10" : "390", "sleep", "0.05",
                                   "mousedown", i % 3 ? "1" : "3", "sleep", "0.06", "mouseup", i % 3 ? "1" : "3",
                                   "keydown", i % 2 ? "a" : "space", "sleep", "0.06", "keyup", i % 2 ? "a" : "space"});
    }
    storm.insert(storm.end(), {"mousemove", "620", "175", "sleep", "0.1", "mousemove", "300", "100"});
    screen.xdotool(storm);
    screen.xdotool({"type", "--delay", "40", "hello circus 123"});

    screen.xdotool({"keydown", "ctrl+shift+q"});
    const int status = program.wait_exit(10s);
    screen.xdotool({"keyup", "ctrl+shift+q"});
    EXPECT_EQ(status, 0) << program.err();

    const std::string trace = slurp(trace_path);
    std::remove(trace_path.c_str());
    const int x_connections = check_calls(trace);
    EXPECT_GE(x_connections, 1) << "the trace saw no X connection, so it saw nothing:\n" << trace.substr(0, 2000);
}

// In a Wayland session the input comes from the kernel's event devices, here a fake tree in a
// private mount namespace; the X server sees none of it, so the quit shortcut can only come
// from them, read by the input helper the program starts. Traced besides: every ioctl, write
// and program started, with the paths of the descriptors.
TEST(Privacy, InAWaylandSessionTheInputDevicesAreOnlyOpenedToRead) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    Xvfb xvfb(640, 400);
    ASSERT_TRUE(xvfb.ok());
    XScreen screen(xvfb.display());
    ASSERT_TRUE(screen.ok());
    std::string root = "/tmp/hoptest-devices-XXXXXX";
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    auto tree = std::make_unique<FakeEvdev>(root + "/sys", root + "/dev");
    tree->add("event0", testsupport::power_button_caps());
    tree->add("event1", testsupport::keyboard_caps());
    tree->add("event2", testsupport::mouse_caps());

    testsupport::FakeSeat seat(root + "/run-systemd");
    seat.active(0);

    const std::string trace_path = fresh_path("strace");
    Child program(testsupport::in_fake_input_namespace(
                      *tree, {"strace", "-f", "-qq", "-y", "-o", trace_path, "-e",
                              "trace=execve,openat,open,creat,socket,connect,ioctl,write", HOP_PROGRAM},
                      seat.dir),
                  {"DISPLAY=" + xvfb.display(), "WAYLAND_DISPLAY=wayland-hoptest", "XDG_RUNTIME_DIR=" + root,
                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + root + "/bus"});
    ASSERT_TRUE(wait_until([&] { return screen.find(TITLE).has_value() && screen.find_sized(22, 22); }, 20s))
        << program.err();

    // Motion, both buttons and keys, each held across a poll.
    for (int i = 0; i < 8; ++i) {
        tree->event("event2", EV_REL, REL_X, i % 2 ? 400 : -400);
        tree->report("event2", EV_REL, REL_Y, i % 2 ? -200 : 200);
        tree->keys("event2", {{i % 3 ? BTN_LEFT : BTN_RIGHT, 1}});
        tree->keys("event1", {{i % 2 ? KEY_A : KEY_SPACE, 1}});
        std::this_thread::sleep_for(60ms);
        tree->keys("event2", {{i % 3 ? BTN_LEFT : BTN_RIGHT, 0}});
        tree->keys("event1", {{i % 2 ? KEY_A : KEY_SPACE, 0}});
    }
    tree->keys("event1", {{KEY_LEFTCTRL, 1}, {KEY_LEFTSHIFT, 1}, {KEY_Q, 1}});
    const int status = program.wait_exit(10s);
    EXPECT_EQ(status, 0) << program.err();
    EXPECT_EQ(program.err(), "");
    tree.reset();
    std::filesystem::remove_all(root);

    const std::string trace = slurp(trace_path);
    std::remove(trace_path.c_str());
    // It looks for a compositor with a layer shell first, finds none and takes the X11 stage.
    EXPECT_GE(check_calls(trace, root + "/wayland-hoptest", root + "/bus"), 1)
        << "the trace saw no X connection, so it saw nothing:\n" << trace.substr(0, 2000);
    std::vector<std::string> devices_opened;
    for (const Call& call : traced_calls(trace))
        if (quoted(call.args).starts_with("/dev/input/")) devices_opened.push_back(quoted(call.args));
    std::sort(devices_opened.begin(), devices_opened.end());
    // The keyboard and the mouse, once each; the power button is no input of ours.
    EXPECT_EQ(devices_opened, (std::vector<std::string>{"/dev/input/event1", "/dev/input/event2"}));
    EXPECT_NE(trace.find("\"/sys/class/input/event1/device/capabilities/key\""), std::string::npos);

    // The input helper beside the program read them, and did nothing else: once its own code
    // runs, it opens only logind's record of the seat, sysfs's input folder, udev's records of the
    // devices and the event nodes, read-only, makes no ioctl and no socket, and writes only its
    // answers to its output. The program opened no device.
    int helper = 0;
    for (const Call& call : traced_calls(trace))
        if (call.name == "execve" && quoted(call.args).ends_with("/hoplarkette-input")) helper = call.pid;
    ASSERT_NE(helper, 0) << "the program started no input helper";
    bool loaded = false;  // past the dynamic loader's own opens
    int answers = 0;
    for (const Call& call : traced_calls(trace)) {
        const std::string path = quoted(call.args);
        if (call.pid != helper) {
            EXPECT_FALSE(path.starts_with("/dev/input/")) << "the program opened a device: " << call.args;
            continue;
        }
        if (call.name == "execve") continue;
        if (call.name == "openat" || call.name == "open" || call.name == "creat") {
            const bool library = path == "/etc/ld.so.cache" || path.starts_with("/lib") || path.starts_with("/usr/lib");
            if (library && !loaded) continue;
            loaded = true;
            EXPECT_TRUE(path.starts_with("/sys/class/input") || path.starts_with("/dev/input/") ||
                        path == "/run/systemd/seats/seat0" || path.starts_with("/run/udev/data/c13:"))
                << "the helper opened " << call.args;
            EXPECT_NE(call.args.find("O_RDONLY"), std::string::npos) << call.args;
        } else if (call.name == "write") {
            EXPECT_TRUE(call.args.starts_with("1<pipe:")) << "the helper wrote " << call.args;
            ++answers;
        } else {
            ADD_FAILURE() << "the helper called " << call.name << "(" << call.args << ")";
        }
    }
    EXPECT_GT(answers, 8);
}

}  // namespace
