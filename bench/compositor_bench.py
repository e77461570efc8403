#!/usr/bin/env python3
"""CPU of the see-through stage under a compositor next to the opaque band without one.

Two Xvfb screens run at the same time, so that whatever else loads the machine loads both:
  * band: the program alone, as on a desktop without a compositing manager (the opaque band);
  * see-through: picom (xrender backend) and the program, which then shows only its drawing
    through its picture window and lets clicks through.
Each round measures 10 s untouched (idle), then 10 s of the same input storm driven on both
screens at once (cpu_bench's: the cursor jumps every frame, a click every 0.25 s, a key every
0.1 s). CPU is the scheduler's run time of each process (program, its Xvfb, picom) as a share of
one core; each figure is the median of --rounds rounds. The goal: program + X server + compositor
under the compositor at most twice program + X server of the band, idle and with input.

    compositor_bench.py --program build/bench/hoplarkette [--rounds 8] [--also NAME=PATH]

--also measures another build on a third screen under picom too (e.g. one that keeps the band
there), to tell the compositor's share from the mask's. Only the standard library is used.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

from benchlib import idle_then_storm, median, pct, start_xvfb, stop

SETTLE_S = 2.5  # s after start: the stage's one-shot set-up and its first look for a compositor


def start(argv, display):
    return subprocess.Popen(argv, env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def picom(display):
    return start(["picom", "--backend", "xrender", "--config", "/dev/null"], display)


def one_round(configs, width, height, seconds):
    """configs: (name, program, with_compositor). Answers {name: {part: (idle, storm)}}."""
    screens, procs = [], []
    try:
        setups = []
        for name, program, composited in configs:
            xvfb, display = start_xvfb(width, height)
            screens.append(xvfb)
            parts = {"Xvfb": xvfb.pid}
            if composited:
                comp = picom(display)
                procs.append(comp)
                parts["picom"] = comp.pid
            setups.append((name, program, display, parts))
        time.sleep(1.0)  # picom owns its selection before the program looks
        for name, program, display, parts in setups:
            p = start([program], display)
            procs.append(p)
            parts["program"] = p.pid
        time.sleep(SETTLE_S)
        for p in procs:
            if p.poll() is not None:
                raise RuntimeError(f"{p.args[0]} ended early (status {p.returncode})")

        pids = [pid for _, _, _, parts in setups for pid in parts.values()]
        idle, busy = idle_then_storm(pids, [display for _, _, display, _ in setups], width, height, seconds)
        return {name: {part: (idle[pid], busy[pid]) for part, pid in parts.items()}
                for name, _, _, parts in setups}
    finally:
        for p in procs:
            stop(p)
        for x in screens:
            stop(x)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--seconds", type=float, default=10.0)
    p.add_argument("--size", default="1920x1080")
    p.add_argument("--rounds", type=int, default=8)
    p.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                   help="another build, also measured under picom")
    args = p.parse_args()
    for tool in ("Xvfb", "xdotool", "picom"):
        if shutil.which(tool) is None:
            sys.exit(f"compositor_bench: {tool} is missing")
    width, height = (int(v) for v in args.size.split("x"))
    configs = [("band, no compositor", args.program, False), ("see-through, picom", args.program, True)]
    configs += [(f"{name}, picom", path, True) for name, path in (a.split("=", 1) for a in args.also)]

    print(f"compositor_bench: {os.cpu_count()} cores, {args.seconds:.0f} s per figure, median of {args.rounds} "
          f"rounds, {args.size} Xvfb screens side by side")
    rounds = []
    for k in range(args.rounds):
        rounds.append(one_round(configs, width, height, args.seconds))
        totals = {name: sum(v[0] for v in parts.values()) for name, parts in rounds[-1].items()}
        print(f"  round {k + 1}: idle totals " + ", ".join(f"{n} {pct(t)}" for n, t in totals.items()))
        sys.stdout.flush()

    fmt = "  {:<26} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}"
    print("\nCPU, % of one core (program, its X server, the compositor, and their sum)")
    print(fmt.format("", "program", "Xvfb", "picom", "total", "program", "Xvfb", "picom", "total"))
    print(fmt.format("", "idle", "idle", "idle", "idle", "storm", "storm", "storm", "storm"))
    totals = {}
    for name, _, _ in configs:
        row = {}
        for part in ("program", "Xvfb", "picom"):
            if part in rounds[0][name]:
                row[part] = tuple(median([r[name][part][i] for r in rounds]) for i in (0, 1))
        total = tuple(median([sum(v[i] for v in r[name].values()) for r in rounds]) for i in (0, 1))
        totals[name] = total
        cells = [pct(row[part][i]) if part in row else "-" for i in (0, 1) for part in ("program", "Xvfb", "picom")]
        print(fmt.format(name, *cells[:3], pct(total[0]), *cells[3:], pct(total[1])))
    band, see = totals[configs[0][0]], totals[configs[1][0]]
    checks = [(f"idle {see[0] / band[0]:.2f}x the band", see[0] <= 2 * band[0]),
              (f"storm {see[1] / band[1]:.2f}x the band", see[1] <= 2 * band[1])]
    print("  goals (see-through under picom, all three processes, against the band's program and Xvfb): " +
          "; ".join(f"{what} <= 2x {'met' if ok else 'MISSED'}" for what, ok in checks))


if __name__ == "__main__":
    main()
