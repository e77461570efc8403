// Energy::poll alone, with the X server on the same core and on the other one.

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "frame_bench.h"
#include "sensing/energy.h"

namespace framebench {

// Two round trips cost very different time depending on whether the server runs on the caller's
// core: a wake-up on another core is far dearer on some (virtual) machines.
void poll_placement(InputServices& x11, pid_t server) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (cores < 2) return;
    cpu_set_t all, first, second;
    CPU_ZERO(&all);
    CPU_ZERO(&first);
    CPU_ZERO(&second);
    for (long c = 0; c < cores; ++c) CPU_SET(static_cast<int>(c), &all);
    CPU_SET(0, &first);
    CPU_SET(1, &second);
    Energy energy(x11);
    std::printf("\nPoll alone (Energy::poll, 1000 polls; microseconds, median / p99)\n");
    for (int other = 0; other < 2; ++other) {
        sched_setaffinity(server, sizeof first, &first);
        sched_setaffinity(0, sizeof first, other ? &second : &first);
        std::vector<double> wall, cpu;
        for (int i = 0; i < 1000; ++i) {
            const double c0 = thread_cpu_us();
            const auto t0 = Clock::now();
            energy.poll(FRAME_DT);
            const auto t1 = Clock::now();
            cpu.push_back(thread_cpu_us() - c0);
            wall.push_back(us_since(t0, t1));
        }
        std::printf("  %-30s %9.1f / %-9.1f CPU %5.1f / %.1f\n",
                    other ? "server on the other core" : "server on the same core", percentile(wall, 0.5),
                    percentile(wall, 0.99), percentile(cpu, 0.5), percentile(cpu, 0.99));
    }
    sched_setaffinity(server, sizeof all, &all);
    sched_setaffinity(0, sizeof all, &all);
}

}  // namespace framebench
