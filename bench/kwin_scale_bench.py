#!/usr/bin/env python3
"""CPU of the layer stage at the output's scale, under a private headless KWin.

One screen of --size device px (1920x1080) at scales 1, 1.5 and 2: KWin's virtual output is the
device size divided by the scale (its --width and --height are logical px), so the show is laid
out for fewer logical px and drawn larger, into a buffer of the same device size each time. At
1.5 the program draws at the fractional scale KWin prefers (the viewport shows the buffer at the
surface's size); at 1 and 2 at whole scales. Each round measures the program and KWin untouched
for --seconds at each scale in turn; each figure is the median of --rounds rounds. CPU is the
scheduler's run time as a share of one core. KWin composes with OpenGL on the CPU (llvmpipe) here,
so its own figure says more about this machine than about a desktop with a GPU.

    kwin_scale_bench.py --program build/bench/hoplarkette [--rounds 3]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import Window, median, pct, stop

SETTLE_S = 3.0  # s after the program's start: the stage's set-up and first frames
SCALES = (1.0, 1.5, 2.0)


def start_kwin(kwin, width, height, scale, folder):
    """A headless KWin on a session bus of its own; answers (process, the session's environment)."""
    run = os.path.join(folder, "run")
    os.mkdir(run, 0o700)
    session = {"HOME": folder, "XDG_RUNTIME_DIR": run, "XDG_CONFIG_HOME": os.path.join(folder, "config"),
               "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    logical_w, logical_h = round(width / scale), round(height / scale)
    proc = subprocess.Popen(["dbus-run-session", "--", kwin, "--virtual", "--width", str(logical_w), "--height",
                             str(logical_h), "--scale", str(scale), "-s", "hop-bench"],
                            env=dict(session, QT_QPA_PLATFORM="wayland"), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if os.path.exists(os.path.join(run, "hop-bench")):
            time.sleep(1.0)
            return proc, dict(session, WAYLAND_DISPLAY="hop-bench")
        time.sleep(0.1)
    stop_group(proc)
    raise RuntimeError("kwin_wayland did not start")


def stop_group(proc):
    """Ends the bus runner and what it started (KWin, the bus)."""
    try:
        os.killpg(proc.pid, 15)
    except ProcessLookupError:
        pass
    stop(proc)


def kwin_pid(runner):
    """The compositor among the bus runner's children."""
    for task in os.listdir(f"/proc/{runner.pid}/task"):
        with open(f"/proc/{runner.pid}/task/{task}/children") as f:
            for child in f.read().split():
                with open(f"/proc/{child}/comm") as c:
                    if c.read().strip() == "kwin_wayland":
                        return int(child)
    raise RuntimeError("no kwin_wayland under dbus-run-session")


def one_scale(program, kwin, width, height, scale, seconds):
    """Answers (program share, KWin share) over `seconds` untouched."""
    with tempfile.TemporaryDirectory(prefix="hop-kwin-") as folder:
        runner, session = start_kwin(kwin, width, height, scale, folder)
        show = None
        try:
            show = subprocess.Popen([program], env=session, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            time.sleep(SETTLE_S)
            if show.poll() is not None:
                raise RuntimeError(f"the program ended early: {show.stderr.read().decode().strip()}")
            compositor = kwin_pid(runner)
            w = Window([show.pid, compositor])
            time.sleep(seconds)
            shares = w.shares()
            return shares[show.pid], shares[compositor]
        finally:
            if show:
                stop(show)
            stop_group(runner)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--seconds", type=float, default=10.0)
    p.add_argument("--size", default="1920x1080")
    p.add_argument("--rounds", type=int, default=3)
    args = p.parse_args()
    installed = shutil.which("kwin_wayland")
    if installed is None or shutil.which("dbus-run-session") is None:
        sys.exit("kwin_scale_bench: kwin_wayland or dbus-run-session is missing")
    width, height = (int(v) for v in args.size.split("x"))
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory(prefix="hop-kwin-bin-") as bindir:
        # Debian's binary carries a file capability that a container may refuse to run: a copy
        # without it runs.
        kwin = os.path.join(bindir, "kwin_wayland")
        shutil.copy(installed, kwin)
        print(f"kwin_scale_bench: {os.cpu_count()} cores, {args.seconds:.0f} s per figure, median of {args.rounds} "
              f"rounds, {args.size} device px")
        rounds = []
        for k in range(args.rounds):
            rounds.append({s: one_scale(program, kwin, width, height, s, args.seconds) for s in SCALES})
            print(f"  round {k + 1}: program idle " +
                  ", ".join(f"{s:g}: {pct(v[0])}" for s, v in rounds[-1].items()))
            sys.stdout.flush()
    print("\nCPU idle, % of one core")
    print("  {:<8} {:>14} {:>9} {:>9}".format("scale", "logical px", "program", "KWin"))
    for s in SCALES:
        logical = f"{round(width / s)}x{round(height / s)}"
        print("  {:<8} {:>14} {:>9} {:>9}".format(f"{s:g}", logical, pct(median([r[s][0] for r in rounds])),
                                                   pct(median([r[s][1] for r in rounds]))))


if __name__ == "__main__":
    main()
