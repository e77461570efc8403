#pragma once
// What every mode of frame_bench shares: the screen and frame constants, the timing and
// percentile helpers, Tk embedded the way the program embeds it, the scripted storm input and
// the measured frame loop. Each mode has its own file; main.cpp reads the command line.

#include <X11/Xlib.h>
#include <sys/types.h>
#include <tcl.h>
#include <tk.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/show.h"
#include "stage/canvas.h"
#include "stage/layout.h"
#include "stage/palette.h"
#include "tk/tk_canvas.h"

namespace framebench {

using Clock = std::chrono::steady_clock;

constexpr int SCREEN_W = 3840;  // px, the Xvfb screen: wide enough for both stages
constexpr int SCREEN_H = 1080;
constexpr int WIDTHS[] = {1920, 3840};
constexpr int WARM_FRAMES = 60;        // frames run before measuring: energy settles, buffers grow
constexpr double FRAME_DT = 1.0 / 30;  // s, simulated time per frame

inline double us_since(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

// This thread's CPU time, microseconds.
inline double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// The p-quantile (0..1) of `v`, nearest rank; 0 when empty.
double percentile(std::vector<double> v, double p);

// ---- Input: the real X11 reads, and the scripted storm on top of them. ----

// The storm: the cursor jumps across the screen every frame, the left button goes down every
// 0.25 s and a key every 0.1 s, each held for two frames, which keeps the energy at its top.
struct StormScript {
    long frame = -1;  // advanced by every refresh
    int sw = 0;

    CursorPos cursor() const { return frame % 2 ? CursorPos{sw - 10, 20} : CursorPos{10, 700}; }
    bool down(int vk) const {
        const double f = static_cast<double>(frame);
        if (vk == VK_LBUTTON) return std::fmod(f, 7.5) < 2.0;  // every 7.5 frames, held 2
        if (vk == 'A') return frame % 3 != 2;                   // every 3 frames, held 2
        return false;
    }
};

// Polls the real display (the same round trip) and answers from the script.
InputServices storm_input(InputServices& real, std::shared_ptr<StormScript> script);

// ---- Tk ----

struct Tk {
    Tcl_Interp* interp = nullptr;
    Display* display = nullptr;

    bool start(const char* argv0) {
        Tcl_FindExecutable(argv0);
        interp = Tcl_CreateInterp();
        if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
            std::fprintf(stderr, "frame_bench: Tk did not start: %s\n", Tcl_GetStringResult(interp));
            return false;
        }
        Tcl_DeleteCommand(interp, "send");
        display = Tk_Display(Tk_MainWindow(interp));
        eval("wm overrideredirect . 1");
        return true;
    }

    std::string eval(const std::string& script) {
        if (Tcl_EvalEx(interp, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK)
            std::fprintf(stderr, "frame_bench: %s: %s\n", script.c_str(), Tcl_GetStringResult(interp));
        return Tcl_GetStringResult(interp);
    }

    // The stage's canvas ".c", `sw` px wide, where the program puts it.
    void make_stage(int sw) {
        const int top = SCREEN_H - TASKBAR_HEIGHT - STRIP_HEIGHT;
        eval("wm geometry . " + std::to_string(sw) + "x" + std::to_string(STRIP_HEIGHT) + "+0+" +
             std::to_string(top));
        eval("canvas .c -width " + std::to_string(sw) + " -height " + std::to_string(STRIP_HEIGHT) +
             " -background " + BG_KEY.c_str() + " -highlightthickness 0");
        eval("pack .c");
        eval("update");
    }

    void drop_stage() { eval("destroy .c; update"); }

    // Runs every pending event and idle callback (the canvas redraw among them).
    void settle() {
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) {
        }
    }
};

// ---- The measured frame loop ----

struct Series {
    std::vector<double> poll, update, draw, update_draw, present, redisplay, sync, total, items;
    std::vector<double> poll_cpu, present_cpu, redisplay_cpu, same;  // CPU time; items as in the frame before
    std::vector<double> created, deleted, moved, reconfigured;       // what present() did to the canvas
    double e_sum = 0;
    std::size_t max_particles = 0;
    std::size_t max_items = 0, max_coords = 0, max_chars = 0;  // display list buffers at their fullest
    int frames = 0;
};

struct Rig {
    Tk& tk;
    Show& show;
    Canvas& cv;
    TkCanvas& tkc;
    double now = 0;  // s, simulated clock
    Canvas before;   // the previous frame's list

    // One whole frame, timed piece by piece when `out` is given. The simulated clock advances
    // FRAME_DT per frame whatever the frame took.
    void frame(Series* out);
    Series run(int frames);
};

enum class Feed { idle, storm };  // idle: the real (untouched) X11 input; storm: the script's answers

// A show `sw` px wide fed by `feed`, drawn through `tkc` on the stage's canvas: `body` gets its
// rig after WARM_FRAMES frames. The show is gone when this returns.
void on_warm_rig(Tk& tk, InputServices& x11, int sw, TkCanvas& tkc, Feed feed, const std::function<void(Rig&)>& body);

// ---- The modes ----

// The per-frame tables at width `sw`: `frames` measured frames per column (tables.cpp).
void frame_tables(Tk& tk, InputServices& x11, int sw, int frames);
// One idle and one storm frame at width `sw` as Tcl canvas commands in `dir` (dump.cpp).
void dump_frames(Tk& tk, InputServices& x11, int sw, const std::string& dir);
// Energy::poll alone, the X server `server` on the same core and on the other (poll_alone.cpp).
void poll_placement(InputServices& x11, pid_t server);
// Milliseconds from starting `program` to its first drawn frame, `runs` times (first_frame.cpp).
int first_frame(const char* program, int runs);

}  // namespace framebench
