#!/usr/bin/env python3
"""CPU and memory of the real program next to two plain loops, on private Xvfb screens.

For each screen size (1920x1080 and 3840x1080) one Xvfb runs, in turn:
  * hoplarkette: 10 s untouched (idle), then 10 s of an input storm driven by xdotool (the
    cursor jumps across the screen every frame, the left button goes down every 0.25 s and the
    key "a" every 0.1 s, each held 50 ms so that a 33 ms poll sees it);
  * loop.tcl under wish and loop_tkinter.py under Python's tkinter, each deleting and creating
    again the items of one recorded frame of ours every 33 ms: an idle frame for 10 s, then a
    storm frame for 10 s (frame_bench --dump writes both);
  * with --hold also loop.tcl keeping its colours and fonts allocated, as our TkCanvas does.
CPU is the scheduler's run time of all the process's threads (/proc/<pid>/task/*/schedstat) over
the window, as a share of one core; memory is VmRSS after start-up and at the end. The whole
sequence runs --rounds times (3 by default) and each figure is the median of its rounds, as a
shared machine moves single runs by 10 to 20 %. Start to first drawn frame is timed by
frame_bench --first-frame, which watches the screen for the ground colour.

    cpu_bench.py --program build/bench/hoplarkette --frame-bench build/bench/bench/frame_bench

Only the standard library is used. The loops' Python is /usr/bin/python3 (Debian's python3-tk).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import HERE, SETTLE_S, Window, median, mib, pct, ratio, rss_mib, start_xvfb, stop, storm_args


def measure(argv, env, seconds, xvfb_pid, storm=None):
    """Starts argv, lets it settle, and measures one stretch (or two: idle, then storm)."""
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(SETTLE_S)
    if proc.poll() is not None:
        raise RuntimeError(f"{argv[0]} ended early: {proc.stderr.read().decode().strip()}")
    out = {"rss_start": rss_mib(proc.pid)}
    w = Window([proc.pid, xvfb_pid])
    time.sleep(seconds)
    s = w.shares()
    out["idle"], out["xvfb_idle"] = s[proc.pid], s[xvfb_pid]
    if storm is not None:
        w = Window([proc.pid, xvfb_pid])
        subprocess.run(storm, env=env, check=False)
        s = w.shares()
        out["storm"], out["xvfb_storm"] = s[proc.pid], s[xvfb_pid]
        out["storm_s"] = time.monotonic() - w.t0
    out["rss_end"] = rss_mib(proc.pid)
    stop(proc)
    return out


def run_size(width, height, args, dump_dir):
    xvfb, display = start_xvfb(width, height)
    env = dict(os.environ, DISPLAY=display)
    if args.xft_dpi:
        # The desktop's scale, as a HiDPI desktop announces it: the program draws at DPI / 96.
        subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {args.xft_dpi}\n", text=True, env=env,
                       check=True)
    rows = {}
    first = None
    try:
        out = subprocess.run([args.frame_bench, "--first-frame", args.program, str(args.first_runs)],
                             env=env, capture_output=True, text=True, check=False)
        runs = [float(l.split()[1]) for l in out.stdout.splitlines() if l.startswith("first_frame_ms ")]
        first = (sorted(runs)[len(runs) // 2], min(runs), max(runs)) if runs else None

        storm = storm_args(width, height, args.seconds)
        loops = [("wish loop", ["wish8.6", os.path.join(HERE, "loop.tcl")], []),
                 ("tkinter loop", ["/usr/bin/python3", os.path.join(HERE, "loop_tkinter.py")], [])]
        if args.hold:
            loops.append(("wish loop, held", ["wish8.6", os.path.join(HERE, "loop.tcl")], ["hold"]))
        if args.program_only:
            loops = []
        rounds = []
        for _ in range(args.rounds):
            row = {"hoplarkette": measure([args.program], env, args.seconds, xvfb.pid, storm)}
            for other in args.also:
                name, path = other.split("=", 1)
                row[name] = measure([path], env, args.seconds, xvfb.pid, storm)
            for name, argv, extra in loops:
                idle = measure(argv + [os.path.join(dump_dir, f"idle-{width}.tcl")] + extra, env, args.seconds,
                               xvfb.pid)
                busy = measure(argv + [os.path.join(dump_dir, f"storm-{width}.tcl")] + extra, env, args.seconds,
                               xvfb.pid)
                row[name] = {"idle": idle["idle"], "storm": busy["idle"], "xvfb_idle": idle["xvfb_idle"],
                             "xvfb_storm": busy["xvfb_idle"], "rss_start": idle["rss_start"],
                             "rss_end": busy["rss_end"]}
            rounds.append(row)
        for name in rounds[0]:
            rows[name] = {key: median([r[name][key] for r in rounds]) for key in rounds[0][name]}
        rows["hoplarkette"]["rounds"] = rounds
    finally:
        stop(xvfb)
    return rows, first


def count_items(path):
    with open(path) as f:
        return sum(1 for line in f if line.strip())


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--frame-bench", required=True)
    p.add_argument("--seconds", type=float, default=10.0)
    p.add_argument("--sizes", default="1920x1080,3840x1080")
    p.add_argument("--first-runs", type=int, default=7)
    p.add_argument("--rounds", type=int, default=3, help="runs of the whole sequence; figures are medians")
    p.add_argument("--xft-dpi", type=float, default=0,
                   help="set Xft.dpi on each screen first (192: the program at scale 2); unset by default")
    p.add_argument("--program-only", action="store_true", help="measure the program (and --also) without the loops")
    p.add_argument("--hold", action="store_true", help="also run the wish loop with colours and fonts held")
    p.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                   help="also measure another build of the program (e.g. before a change)")
    args = p.parse_args()
    for tool in ("Xvfb", "xdotool", "wish8.6"):
        if shutil.which(tool) is None:
            sys.exit(f"cpu_bench: {tool} is missing")

    with tempfile.TemporaryDirectory(prefix="hop-bench-") as dump_dir:
        subprocess.run([args.frame_bench, "--dump", dump_dir], check=True, stdout=subprocess.DEVNULL)
        print(f"cpu_bench: {os.cpu_count()} cores, {args.seconds:.0f} s per figure, median of {args.rounds} "
              f"rounds, Xvfb screens")
        for size in args.sizes.split(","):
            width, height = (int(v) for v in size.split("x"))
            rows, first = run_size(width, height, args, dump_dir)
            ours = rows["hoplarkette"]
            print(f"\nCPU (% of one core) and memory at {width}x{height}; loops replay a recorded frame of "
                  f"{count_items(os.path.join(dump_dir, f'idle-{width}.tcl'))} items (idle) and "
                  f"{count_items(os.path.join(dump_dir, f'storm-{width}.tcl'))} items (storm)")
            head = ("process", "idle", "storm", "storm/idle", "ours/this idle", "ours/this storm",
                    "RSS start MiB", "RSS end MiB", "Xvfb idle", "Xvfb storm")
            fmt = "  {:<22} {:>7} {:>7} {:>10} {:>14} {:>15} {:>13} {:>11} {:>9} {:>10}"
            print(fmt.format(*head))
            for name, r in rows.items():
                print(fmt.format(name, pct(r["idle"]), pct(r["storm"]), ratio(r["storm"], r["idle"]),
                                 ratio(ours["idle"], r["idle"]), ratio(ours["storm"], r["storm"]),
                                 mib(r["rss_start"]), mib(r["rss_end"]), pct(r["xvfb_idle"]),
                                 pct(r["xvfb_storm"])))
            if "storm_s" in ours:
                print(f"  (storm driven for {ours['storm_s']:.1f} s by one xdotool chain)")
            if args.program_only:
                idles = ", ".join(pct(r["hoplarkette"]["idle"]) for r in ours["rounds"])
                print(f"  ours idle in each round: {idles}")
                sys.stdout.flush()
                continue
            for name in ("wish loop", "tkinter loop"):
                each = [r["hoplarkette"]["idle"] / r[name]["idle"] for r in ours["rounds"]]
                print(f"  ours/{name} idle in each round: " + ", ".join(f"{v:.2f}x" for v in each))
            if first:
                print(f"  start to first drawn frame: median {first[0]:.0f} ms "
                      f"(min {first[1]:.0f}, max {first[2]:.0f}; {args.first_runs} runs)")
            # The X server draws what each process asks for: the user pays for both.
            for name in ("wish loop", "tkinter loop"):
                r = rows[name]
                print(f"  ours+Xvfb/{name}+Xvfb: idle "
                      f"{ratio(ours['idle'] + ours['xvfb_idle'], r['idle'] + r['xvfb_idle'])}, storm "
                      f"{ratio(ours['storm'] + ours['xvfb_storm'], r['storm'] + r['xvfb_storm'])}")
            wish, tkl = rows["wish loop"], rows["tkinter loop"]
            checks = [
                (f"idle {ours['idle'] / wish['idle']:.2f}x the wish loop", ours["idle"] <= 0.35 * wish["idle"],
                 "<= 0.35x"),
                (f"idle {ours['idle'] / tkl['idle']:.2f}x the tkinter loop", ours["idle"] <= 0.2 * tkl["idle"],
                 "<= 0.2x"),
                (f"storm {ours['storm'] / wish['storm']:.2f}x the wish loop's storm",
                 ours["storm"] <= 0.35 * wish["storm"], "<= 0.35x"),
                (f"RSS {max(ours['rss_start'], ours['rss_end']):.1f} MiB",
                 max(ours["rss_start"], ours["rss_end"]) < 40, "< 40 MiB"),
            ]
            if first:
                checks.append((f"first frame {first[0]:.0f} ms", first[0] < 150, "< 150 ms"))
            print("  goals: " + "; ".join(f"{what} {goal} {'met' if ok else 'MISSED'}" for what, ok, goal in checks))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
