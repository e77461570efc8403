#!/usr/bin/env python3
"""Idle CPU of two builds of the program side by side, to judge a change worth a few per cent.

Single 10-s runs on a shared machine move by 10 to 20 %, more than most changes to the frame. Here
build A and build B run at the same time, each on its own Xvfb screen, and swap screens every
round, so that whatever slows the machine during a round slows both. Each round prints both
figures (scheduler run time of all threads over the window, as a share of one core); the end
gives the means, B/A, and in how many rounds B used less than A.

    ab_bench.py BUILD_A BUILD_B [--rounds 12] [--seconds 8] [--size 1920x1080]

Only the standard library is used.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

from benchlib import SETTLE_S, Window, start_xvfb, stop


def round_of(builds, displays, seconds):
    """Runs each build on its display at once; answers their CPU shares over `seconds`."""
    procs = [subprocess.Popen([build], env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL) for build, display in zip(builds, displays)]
    try:
        time.sleep(SETTLE_S)
        for build, proc in zip(builds, procs):
            if proc.poll() is not None:
                raise RuntimeError(f"{build} ended early (status {proc.returncode})")
        window = Window([p.pid for p in procs])
        time.sleep(seconds)
        shares = window.shares()
        return [shares[p.pid] for p in procs]
    finally:
        for proc in procs:
            stop(proc)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("a", metavar="BUILD_A")
    p.add_argument("b", metavar="BUILD_B")
    p.add_argument("--rounds", type=int, default=12)
    p.add_argument("--seconds", type=float, default=8.0)
    p.add_argument("--size", default="1920x1080")
    args = p.parse_args()
    if shutil.which("Xvfb") is None:
        sys.exit("ab_bench: Xvfb is missing")
    for build in (args.a, args.b):
        if not os.access(build, os.X_OK):
            sys.exit(f"ab_bench: {build} is not an executable")
    width, height = (int(v) for v in args.size.split("x"))

    screens = []
    try:
        screens = [start_xvfb(width, height) for _ in range(2)]
        displays = [display for _, display in screens]
        a_all, b_all, b_less = [], [], 0
        print(f"ab_bench: A {args.a}, B {args.b}; {args.rounds} rounds of {args.seconds:.0f} s at {args.size}")
        for k in range(args.rounds):
            order = displays if k % 2 == 0 else displays[::-1]
            a, b = round_of([args.a, args.b], order, args.seconds)
            a_all.append(a)
            b_all.append(b)
            b_less += b < a
            print(f"  round {k + 1:2}: A {100 * a:5.2f} %  B {100 * b:5.2f} %  B/A {b / a:.3f}")
            sys.stdout.flush()
        mean_a, mean_b = sum(a_all) / len(a_all), sum(b_all) / len(b_all)
        print(f"mean: A {100 * mean_a:.2f} %  B {100 * mean_b:.2f} %  B/A {mean_b / mean_a:.3f};"
              f" B used less in {b_less} of {args.rounds} rounds")
    finally:
        for proc, _ in screens:
            stop(proc)


if __name__ == "__main__":
    main()
