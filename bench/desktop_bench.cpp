// The program while a full-screen window has the screen, and while the screen saver blanks it:
// its CPU while it stands aside and while it rests, and how long it takes to step aside and to
// come back. On a private Xvfb screen with openbox and one wish window that is made full screen
// and back by the window manager's own messages; the screen saver is switched on and off as
// `xset s activate` and `xset s reset` do (XForceScreenSaver).
//
//   desktop_bench PROGRAM [ROUNDS] [SECONDS]
//
// CPU is the scheduler's run time of all the program's threads (/proc/PID/task/*/schedstat)
// over SECONDS (default 20) of wall time, as a share of one core: once while the show plays
// (untouched), once while it stands aside. Then ROUNDS times (default 10): the window goes full
// screen, and the time from that request to the stage's UnmapNotify is "aside"; after a pause
// of 0.6 to 1.0 s the window leaves full screen, and the time to the stage's MapNotify is
// "back". Medians and maxima in milliseconds. Then the same with the screen saver: CPU over
// SECONDS while it is on, and ROUNDS times the time from switching it on to the stage's
// UnmapNotify and from switching it off to its MapNotify. The X server's CPU is given beside the
// program's while it plays, stands aside and rests.
//
// Built with GIO, a second program follows the first on the same screen, as in a Wayland session
// that runs the X11 stage (WAYLAND_DISPLAY names a socket nobody listens on, so the stage is a
// dock of openbox) with a private session bus, where stand-ins answer org.gnome.Shell (48.0: the
// overlay) and org.gnome.ScreenSaver: its CPU over SECONDS while it plays; then, over SECONDS
// each, while the stand-in says the screen is locked and while it stands aside for the
// full-screen window, taken turn about in four stretches of each (aside, locked, locked, aside,
// ...) with the stage away throughout; and ROUNDS times the time from ActiveChanged(true) to the
// stage's UnmapNotify and from ActiveChanged(false) to its MapNotify. Beside CPU, the program's
// wake-ups a second (voluntary context switches). The goal, printed and never failed on: locked,
// the program takes no more than it takes standing aside.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/xvfb.h"

#ifdef HOP_BENCH_GNOME
#include "support/gnome_stand_in.h"
#include "support/private_bus.h"
#endif

using namespace std::chrono;
using testsupport::Child;
using testsupport::wait_until;

namespace {

// What the program's threads have used so far: run time (/proc/PID/task/*/schedstat) and the
// times they went to sleep of their own accord (voluntary_ctxt_switches), each one a wake-up.
struct Use {
    double cpu = 0;    // s
    long wakeups = 0;  // count
};

Use process_use(pid_t pid) {
    Use use;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return use;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + e->d_name;
        std::ifstream in(task + "/schedstat");
        double ns = 0;
        if (in >> ns) use.cpu += ns / 1e9;
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) use.wakeups += std::atol(line.c_str() + 24);
    }
    closedir(dir);
    return use;
}

// The shares of one core that the program and the X server take over `seconds` of wall time, and
// the program's wake-ups a second.
struct CpuShares {
    double program = 0, server = 0;
    double wakeups = 0;  // per s
};

CpuShares cpu_share(pid_t program, pid_t server, double seconds) {
    const Use p0 = process_use(program), s0 = process_use(server);
    const auto t0 = steady_clock::now();
    std::this_thread::sleep_for(duration<double>(seconds));
    const double wall = duration<double>(steady_clock::now() - t0).count();
    const Use p1 = process_use(program), s1 = process_use(server);
    return {(p1.cpu - p0.cpu) / wall, (s1.cpu - s0.cpu) / wall, static_cast<double>(p1.wakeups - p0.wakeups) / wall};
}

Window window_property(Display* d, Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_WINDOW, &type, &format, &n, &left,
                           &data) == Success &&
        data) {
        if (n == 1) found = static_cast<Window>(*reinterpret_cast<long*>(data));
        XFree(data);
    }
    return found;
}

// The stage's window at or below `w`, `depth` levels down: a managed dock is in its frame.
Window stage_window(Display* d, Window w, int depth) {
    Window root = None, parent = None, *children = nullptr;
    unsigned n = 0;
    Window found = None;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
    for (unsigned i = 0; i < n && found == None; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (std::string(name) == "Hoplarkette_Overlay") found = children[i];
            XFree(name);
        }
        if (found == None && depth > 1) found = stage_window(d, children[i], depth - 1);
    }
    if (children) XFree(children);
    return found;
}

Window stage_window(Display* d) { return stage_window(d, DefaultRootWindow(d), 2); }

// Asks the window manager to add (or remove) full screen for `w`, as wmctrl does.
void set_full_screen(Display* d, Window w, bool on) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // add, remove
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1;  // from an ordinary application
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

// Waits for a Map or Unmap of `w` (type), up to 5 s; answers milliseconds since `t0`, or -1.
double wait_event(Display* d, Window w, int type, steady_clock::time_point t0) {
    const auto deadline = t0 + seconds(5);
    while (steady_clock::now() < deadline) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            const Window about = e.type == MapNotify ? e.xmap.window : e.xunmap.window;
            if (e.type == type && about == w) return duration<double, std::milli>(steady_clock::now() - t0).count();
        }
        std::this_thread::sleep_for(microseconds(500));
    }
    return -1;
}

// Whether `w` was mapped since the events were last read; reads them all.
bool came_back(Display* d, Window w) {
    bool mapped = false;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        mapped = mapped || (e.type == MapNotify && e.xmap.window == w);
    }
    return mapped;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Switches the screen saver on or off, as `xset s activate` and `xset s reset` do.
void set_screen_saver(Display* d, bool on) {
    XForceScreenSaver(d, on ? ScreenSaverActive : ScreenSaverReset);
    XFlush(d);
}

// Switches `set` on and off `rounds` times, 0.6 to 1 s apart so as to meet every phase of the
// program's look at the desktop, and prints the medians and maxima of the times to the stage's
// Unmap and Map.
void time_rounds(Display* d, Window stage, int rounds, const char* what, const std::function<void(bool)>& set) {
    std::vector<double> to_aside, to_back;
    for (int r = 0; r < rounds; ++r) {
        std::this_thread::sleep_for(milliseconds(600 + 400 * r / rounds));
        set(true);
        to_aside.push_back(wait_event(d, stage, UnmapNotify, steady_clock::now()));
        std::this_thread::sleep_for(milliseconds(600 + 400 * (rounds - r) / rounds));
        set(false);
        to_back.push_back(wait_event(d, stage, MapNotify, steady_clock::now()));
    }
    std::printf("%s: aside median %.0f ms, max %.0f ms; back median %.0f ms, max %.0f ms (%d times)\n", what,
                median(to_aside), *std::max_element(to_aside.begin(), to_aside.end()), median(to_back),
                *std::max_element(to_back.begin(), to_back.end()), rounds);
}


#ifdef HOP_BENCH_GNOME
// CPU and wake-ups over `phases` stretches of `seconds` each, summed.
struct Phases {
    CpuShares sum;  // mean over the phases
    double least = 1, most = 0;  // the program's share in its cheapest and dearest phase
};

void add_phase(Phases& p, const CpuShares& c, int phases) {
    p.sum.program += c.program / phases;
    p.sum.server += c.server / phases;
    p.sum.wakeups += c.wakeups / phases;
    p.least = std::min(p.least, c.program);
    p.most = std::max(p.most, c.program);
}

// A second program as in a Wayland session that runs the X11 stage under GNOME, with stand-ins
// for the shell and its screen saver on a private bus: its CPU while it plays, and then, turn
// about, while the screen is locked and while it stands aside for the full-screen window `app`
// (the goal: locked costs no more than standing aside); and the times from ActiveChanged to the
// stage's Unmap and Map.
void gnome_locked(Display* d, const std::string& program, pid_t server, const std::vector<std::string>& env,
                  Window app, int rounds, double seconds_measured) {
    char folder[] = "/tmp/hopbench-gnome-XXXXXX";
    if (!mkdtemp(folder)) {
        std::printf("GNOME locked: left out (no private folder)\n");
        return;
    }
    const std::string dir = folder;
    {
        testsupport::PrivateBus bus(dir + "/bus");
        std::unique_ptr<testsupport::GnomeStandIn> gnome;
        if (bus.wait_ready(seconds(10), false))
            gnome = std::make_unique<testsupport::GnomeStandIn>(
                bus.address(), testsupport::GnomeStandIn::Services{.screen_saver = true, .shell_version = "48.0"});
        if (!gnome || !gnome->ok()) {
            std::printf("GNOME locked: left out (%s)\n", gnome ? gnome->error.c_str() : "the bus did not start");
        } else {
            std::vector<std::string> session = env;
            session.insert(session.end(), {"WAYLAND_DISPLAY=hop-nobody", "XDG_RUNTIME_DIR=" + dir,
                                           "DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
            XSelectInput(d, DefaultRootWindow(d), NoEventMask);
            wait_until([&] { return stage_window(d) == None; }, seconds(5));  // the first program's is gone
            XSync(d, True);  // and its events are done with
            Child circus({program}, session);
            Window stage = None;
            if (!wait_until([&] { return (stage = stage_window(d)) != None; }, seconds(15)) ||
                !wait_until([&] { return gnome->get_active_calls() > 0; }, seconds(5))) {
                std::printf("GNOME locked: left out (the program did not show or never asked the screen saver)\n");
            } else {
                XSelectInput(d, stage, StructureNotifyMask);  // its own Map and Unmap, framed or not
                std::this_thread::sleep_for(milliseconds(1500));
                const CpuShares playing = cpu_share(circus.pid(), server, seconds_measured);
                // The stage stays away throughout, for one reason or the other, in the order
                // aside, locked, locked, aside, ... so that a drift of the machine weighs on both.
                constexpr int PHASES = 4;  // of each
                const double phase_s = seconds_measured / PHASES;
                set_full_screen(d, app, true);
                wait_event(d, stage, UnmapNotify, steady_clock::now());
                Phases aside, locked;
                bool was_locked = false;
                for (int i = 0; i < 2 * PHASES; ++i) {
                    const bool lock = i % 4 == 1 || i % 4 == 2;
                    if (lock != was_locked) {
                        // The new reason first, so that the stage never has none.
                        if (lock) gnome->set_active(true);
                        else set_full_screen(d, app, true);
                        std::this_thread::sleep_for(milliseconds(300));
                        if (lock) set_full_screen(d, app, false);
                        else gnome->set_active(false);
                        was_locked = lock;
                    }
                    std::this_thread::sleep_for(milliseconds(1000));  // a look at the desktop has seen it
                    add_phase(lock ? locked : aside, cpu_share(circus.pid(), server, phase_s), PHASES);
                }
                const bool stayed_away = !came_back(d, stage);
                set_full_screen(d, app, false);  // ends aside: the stage comes back
                wait_event(d, stage, MapNotify, steady_clock::now());
                std::printf("GNOME, the same program (CPU over %d x %.0f s each, program / X server; the program's "
                            "wake-ups a second): playing %.2f %% / %.2f %%; standing aside %.3f %% / %.3f %% "
                            "(%.3f to %.3f %%), %.1f/s; locked %.3f %% / %.3f %% (%.3f to %.3f %%), %.1f/s: %s%s\n",
                            PHASES, phase_s, 100 * playing.program, 100 * playing.server, 100 * aside.sum.program,
                            100 * aside.sum.server, 100 * aside.least, 100 * aside.most, aside.sum.wakeups,
                            100 * locked.sum.program, 100 * locked.sum.server, 100 * locked.least, 100 * locked.most,
                            locked.sum.wakeups,
                            locked.sum.program <= aside.sum.program ? "holds (locked <= aside)"
                                                                    : "does not hold (locked > aside)",
                            stayed_away ? "" : " (but the stage came back between two stretches)");
                time_rounds(d, stage, rounds, "GNOME locked", [&](bool on) { gnome->set_active(on); });
            }
        }
    }
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: desktop_bench PROGRAM [ROUNDS] [SECONDS]\n");
        return 2;
    }
    const std::string program = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const double seconds_measured = argc > 3 ? std::max(1.0, std::atof(argv[3])) : 20.0;

    testsupport::Xvfb xvfb(1920, 1080);
    if (!xvfb.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const std::vector<std::string> env = {"DISPLAY=" + xvfb.display()};
    Display* d = XOpenDisplay(xvfb.display().c_str());
    const Window root = DefaultRootWindow(d);

    Child wm({"openbox", "--sm-disable"}, env);
    if (!wait_until([&] { return window_property(d, root, "_NET_SUPPORTING_WM_CHECK") != None; }, seconds(15))) {
        std::fprintf(stderr, "openbox did not come up\n");
        return 1;
    }
    const std::string script = "/tmp/hopbench-fs.tcl";
    std::ofstream(script) << "wm title . fsapp\nwm geometry . 400x300+100+100\n";
    Child app({"wish8.6", script}, env);
    Window active = None;
    wait_until([&] { return (active = window_property(d, root, "_NET_ACTIVE_WINDOW")) != None; }, seconds(15));

    Child circus({program}, env);
    Window stage = None;
    if (!wait_until([&] { return (stage = stage_window(d)) != None; }, seconds(15)) || active == None) {
        std::fprintf(stderr, "the program or the window did not show\n");
        return 1;
    }
    XSelectInput(d, root, SubstructureNotifyMask);  // Map and Unmap of root's children: the stage
    std::this_thread::sleep_for(milliseconds(1500));  // start-up work is not part of the figures

    const CpuShares playing = cpu_share(circus.pid(), xvfb.pid(), seconds_measured);
    set_full_screen(d, active, true);
    wait_event(d, stage, UnmapNotify, steady_clock::now());
    std::this_thread::sleep_for(milliseconds(1000));
    const CpuShares aside = cpu_share(circus.pid(), xvfb.pid(), seconds_measured);
    set_full_screen(d, active, false);
    wait_event(d, stage, MapNotify, steady_clock::now());

    set_screen_saver(d, true);
    wait_event(d, stage, UnmapNotify, steady_clock::now());
    std::this_thread::sleep_for(milliseconds(1000));
    const CpuShares blanked = cpu_share(circus.pid(), xvfb.pid(), seconds_measured);
    set_screen_saver(d, false);
    wait_event(d, stage, MapNotify, steady_clock::now());

    std::printf("CPU over %.0f s, share of one core (program / X server): playing %.2f %% / %.2f %%, "
                "standing aside %.3f %% / %.3f %%, screen saver on %.3f %% / %.3f %%\n",
                seconds_measured, 100 * playing.program, 100 * playing.server, 100 * aside.program,
                100 * aside.server, 100 * blanked.program, 100 * blanked.server);
    time_rounds(d, stage, rounds, "full screen", [&](bool on) { set_full_screen(d, active, on); });
    time_rounds(d, stage, rounds, "screen saver", [&](bool on) { set_screen_saver(d, on); });
#ifdef HOP_BENCH_GNOME
    circus.kill_now();  // one circus at a time: its X selection goes with its connection
    gnome_locked(d, program, xvfb.pid(), env, active, rounds, seconds_measured);
#else
    std::printf("GNOME's locked screen: left out (built without GIO)\n");
#endif
    XCloseDisplay(d);
    std::remove(script.c_str());
    return 0;
}
