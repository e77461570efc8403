// The cost of one frame, piece by piece, on a private Xvfb screen with Tk embedded the way the
// program embeds it: the real Show at 1920 and 3840 px wide, the real X11 input reads and a
// TkCanvas on a real canvas of that width.
//
//   frame_bench                    the per-frame tables (median and 99th percentile, microseconds)
//   frame_bench --frames N         the same with N measured frames per column (default 300)
//   frame_bench --dump DIR         writes one idle and one storm frame per width as Tcl canvas
//                                  commands (DIR/idle-1920.tcl, DIR/storm-1920.tcl, ...): the
//                                  item lists that cpu_bench.py's wish and tkinter loops replay
//   frame_bench --first-frame PROGRAM [RUNS]
//                                  on the screen named by $DISPLAY: milliseconds from starting
//                                  PROGRAM to the ground colour showing on its stage's ground band
//
// Columns: "idle" polls the real (untouched) X11 input; "storm" polls it too but answers the
// sampler from a script (see StormScript), which keeps the energy at its top. The simulated clock
// advances 1/30 s per frame whatever the frame took.
//
// This file reads the command line and sets up the screen and Tk; each mode has its own file.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "frame_bench.h"
#include "platform/x11/x11.h"
#include "support/xvfb.h"

using namespace framebench;

int main(int argc, char** argv) {
    int frames = 300;
    std::string dump_dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = std::max(10, std::atoi(argv[++i]));
        } else if (a == "--dump" && i + 1 < argc) {
            dump_dir = argv[++i];
        } else if (a == "--first-frame" && i + 1 < argc) {
            const char* program = argv[++i];
            const int runs = i + 1 < argc ? std::max(1, std::atoi(argv[++i])) : 5;
            return first_frame(program, runs);
        } else {
            std::fprintf(stderr, "usage: frame_bench [--frames N] [--dump DIR] [--first-frame PROGRAM [RUNS]]\n");
            return 2;
        }
    }

    int status = 0;
    {
        testsupport::Xvfb xvfb(SCREEN_W, SCREEN_H);
        if (!xvfb.ok()) {
            std::fprintf(stderr, "frame_bench: Xvfb did not start\n");
            return 1;
        }
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        Tk tk;
        auto x11 = make_x11_platform(xvfb.display().c_str());
        if (!x11 || !tk.start(argv[0])) {
            std::fprintf(stderr, "frame_bench: cannot open the display %s\n", xvfb.display().c_str());
            status = 1;
        } else {
            if (dump_dir.empty())
                std::printf("frame_bench: Xvfb %dx%d, Tk %s, %u cores\n", SCREEN_W, SCREEN_H,
                            tk.eval("info patchlevel").c_str(), std::thread::hardware_concurrency());
            for (int sw : WIDTHS) {
                if (dump_dir.empty())
                    frame_tables(tk, x11->input, sw, frames);
                else
                    dump_frames(tk, x11->input, sw, dump_dir);
                std::fflush(stdout);
            }
            if (dump_dir.empty()) poll_placement(x11->input, xvfb.pid());
        }
        std::fflush(stdout);
        std::fflush(stderr);
    }
    // Tk keeps its display connection to the end: leave without running its exit work against a
    // server that is gone.
    std::_Exit(status);
}
