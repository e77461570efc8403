#!/usr/bin/env python3
"""Memory of the real program left running for a while, on a private Xvfb screen.

The program runs for --minutes (10 by default) in one piece, in turns of 30 s untouched and 30 s
of cpu_bench's input storm (the cursor jumps every frame, a click every 0.25 s, a key every
0.1 s), so that particles, rings and words are born and die by the thousand. Its resident memory
(VmRSS) is read every 5 s. Reported: the memory after start-up, after the first turn of storm
(everything the show ever needs has been made once by then), at the end and at most, and the
growth over the whole run. The goal: less than 1 MiB of growth over the run.

    soak_bench.py --program build/bench/hoplarkette [--minutes 10]

Only the standard library is used.
"""

import argparse
import os
import subprocess
import sys
import time

from benchlib import SETTLE_S, rss_mib, start_xvfb, stop, storm_args

TURN_S = 30.0  # s of each turn, untouched or stormy
SAMPLE_S = 5.0  # s between two readings of the memory
GOAL_MIB = 1.0


def sleep_sampling(proc, seconds, samples):
    """Waits `seconds`, reading the program's memory every SAMPLE_S."""
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(SAMPLE_S, left))
        if proc.poll() is not None:
            raise RuntimeError(f"the program ended during the soak: {proc.stderr.read().decode().strip()}")
        samples.append(rss_mib(proc.pid))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--minutes", type=float, default=10.0)
    p.add_argument("--size", default="1920x1080")
    args = p.parse_args()
    width, height = (int(v) for v in args.size.split("x"))

    xvfb, display = start_xvfb(width, height)
    env = dict(os.environ, DISPLAY=display)
    proc = subprocess.Popen([args.program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        time.sleep(SETTLE_S)
        start = rss_mib(proc.pid)
        samples = [start]
        after_first_storm = None
        turns = max(2, int(args.minutes * 60 / TURN_S))
        storm = storm_args(width, height, TURN_S)
        for turn in range(turns):
            if turn % 2 == 0:
                sleep_sampling(proc, TURN_S, samples)
            else:
                # The storm runs while the memory is read beside it.
                driver = subprocess.Popen(storm, env=env)
                while driver.poll() is None:
                    sleep_sampling(proc, SAMPLE_S, samples)
                if after_first_storm is None:
                    after_first_storm = samples[-1]
        end = rss_mib(proc.pid)
    finally:
        stop(proc)
        stop(xvfb)

    growth = end - start
    print(f"soak_bench: {args.size} Xvfb, {turns} turns of {TURN_S:.0f} s (untouched and storm in turn), "
          f"memory read every {SAMPLE_S:.0f} s")
    print(f"  RSS after start-up {start:.2f} MiB, after the first storm {after_first_storm:.2f} MiB, "
          f"at the end {end:.2f} MiB, at most {max(samples):.2f} MiB")
    print(f"  growth over the run {growth:+.2f} MiB, after the first storm {end - after_first_storm:+.2f} MiB")
    met = growth < GOAL_MIB
    print(f"  goal: growth {growth:+.2f} MiB < {GOAL_MIB:.0f} MiB {'met' if met else 'MISSED'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
