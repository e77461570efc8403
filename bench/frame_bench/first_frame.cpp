// Start to first drawn frame, watched from outside: on the screen named by $DISPLAY, the time
// from starting the program to the ground colour showing on its stage's ground band.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "frame_bench.h"

extern char** environ;

namespace framebench {

int first_frame(const char* program, int runs) {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "frame_bench: cannot open $DISPLAY\n");
        return 1;
    }
    const int sh = DisplayHeight(dpy, DefaultScreen(dpy));
    const int px = 20;                                                  // left of the wind-up key
    const int py = sh - TASKBAR_HEIGHT - STRIP_HEIGHT + STRIP_HEIGHT - 4;  // inside the ground band
    const unsigned long ground = 0x5C3A1E;
    auto pixel = [&] {
        XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), px, py, 1, 1, AllPlanes, ZPixmap);
        if (img == nullptr) return 0ul;
        const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    };
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        // Wait for the previous run's stage to be gone.
        for (int i = 0; i < 200 && pixel() == ground; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(program), nullptr};
        pid_t pid = -1;
        const auto t0 = Clock::now();
        if (posix_spawn(&pid, program, &fa, nullptr, argv, environ) != 0) {
            std::fprintf(stderr, "frame_bench: cannot start %s\n", program);
            return 1;
        }
        posix_spawn_file_actions_destroy(&fa);
        double took = -1;
        while (us_since(t0, Clock::now()) < 10e6) {
            if (pixel() == ground) {
                took = us_since(t0, Clock::now()) / 1000;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        ms.push_back(took);
        std::printf("first_frame_ms %.1f\n", took);
    }
    std::printf("first_frame_median_ms %.1f\n", percentile(ms, 0.5));
    XCloseDisplay(dpy);
    return 0;
}

}  // namespace framebench
