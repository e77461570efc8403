// Entry: the first stage of the ordered list that can run here, and the show on it (run_show).
// Arguments are ignored.

#ifdef HOP_HAVE_X11
#include <X11/Xlib.h>
#include <unistd.h>
#endif

#include "main/run_show.h"
#include "main/stages.h"

#ifdef HOP_HAVE_X11
namespace {

// The X server went away (or the connection broke) under a running stage: one line and out.
// Nothing may touch the display again, so no exit handlers run.
int on_display_lost(Display*) {
    static const char line[] = "hoplarkette: lost the connection to the display\n";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line, sizeof line - 1);
    _exit(1);
}

}  // namespace
#endif

int main(int, char** argv) {
#ifdef HOP_HAVE_X11
    XSetIOErrorHandler(on_display_lost);  // for Tk's connection and the platform's alike
#endif
    for (StageChoice choose : stage_choices())
        if (std::unique_ptr<StageStart> start = choose()) return run_show(*start, argv[0]);
    return 1;  // not reached: the Tk stage always answers
}
