// hoplarkette-input: reads the kernel's event devices for the program, which starts it, and
// answers each of its asks with counts (input_helper.h). Installed setgid `input`, it may read
// every keyboard and pointer, so it does that and nothing else, and only for the user who is
// active at the first seat now: it takes no arguments and no environment, holds only the
// descriptors it opens itself, opens logind's seat records, sysfs, udev's device records and the
// event nodes read-only, never grabs or writes to a device, opens no socket and writes no file,
// and ends with the program.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/linux/evdev.h"
#include "input_helper/logind_seat.h"
#include "platform/linux/input_helper.h"

extern char** environ;

int main(int argc, char**) {
    if (argc > 1 || (environ != nullptr && *environ != nullptr)) {
        std::fputs("hoplarkette-input: takes no arguments and no environment; hoplarkette starts it itself\n", stderr);
        return 2;
    }
    // Only the two pipes and standard error are kept from whoever started it.
    close_range(3, ~0u, 0);
    // Ends with the program even before the end of its pipe; never dumps or lets itself be traced
    // by the user, as it can read what the user may not.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_DUMPABLE, 0);
    signal(SIGPIPE, SIG_DFL);

    // Without logind nobody is known to be at the keyboard: it serves nobody, and the program
    // looks elsewhere.
    const std::unique_ptr<LogindSeat> seat = LogindSeat::open(getuid());
    if (!seat) return 1;
    EvdevInput input;
    if (seat->ours() && input.scan() == 0) return 1;  // nothing it may read: the program looks elsewhere
    return serve_input_helper(input, STDIN_FILENO, STDOUT_FILENO, seat->watch());
}
