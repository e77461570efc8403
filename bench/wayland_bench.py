#!/usr/bin/env python3
"""CPU of the Wayland stage under a headless compositor next to the X11 band.

Two stages run at the same time, so that whatever else loads the machine loads both:
  * band: the program on an Xvfb screen without a compositor (the opaque band of X11);
  * layer: the program as a layer surface of a headless sway (pixman renderer, no Xwayland),
    started as an unprivileged user (sway refuses root) with a private runtime directory.
Each round measures 10 s untouched (idle), then 10 s of cpu_bench's input storm (the cursor jumps
every frame, a click every 0.25 s, a key every 0.1 s). The layer stage reads its input from the
kernel's event devices, as on a Wayland session: it runs in a private mount namespace whose
/sys/class/input and /dev/input are evdev_bench's fake tree of FIFOs, where the same storm is
written, so that both shows react alike (root only, as is sway's start as another user). CPU is
the scheduler's run time as a share of one core; each figure is the median of --rounds rounds. The goal: program + sway idle at most 1.0x the band's program + Xvfb.

    wayland_bench.py --program build/bench/hoplarkette [--rounds 5]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import idle_then_storm, median, pct, start_xvfb, stop
from benchlib import NAMESPACE, frame_storm, make_tree

SETTLE_S = 2.5  # s after start: the stage's set-up and first frames
USER, GROUP = "nobody", "nogroup"


def as_user(argv, env):
    """argv run as USER with only the given environment."""
    return ["setpriv", f"--reuid={USER}", f"--regid={GROUP}", "--clear-groups", "env", "-i",
            "PATH=/usr/local/bin:/usr/bin:/bin"] + [f"{k}={v}" for k, v in env.items()] + argv


def start_sway(width, height, folder):
    """A headless sway of width x height px; answers (process, its session's environment)."""
    run = os.path.join(folder, "run")
    os.chmod(folder, 0o755)
    os.mkdir(run, 0o700)
    shutil.chown(run, USER, GROUP)
    config = os.path.join(folder, "config")
    with open(config, "w") as f:
        f.write(f"output HEADLESS-1 resolution {width}x{height}\nxwayland disable\n")
    os.chmod(config, 0o644)
    session = {"HOME": folder, "XDG_RUNTIME_DIR": run}
    proc = subprocess.Popen(as_user(["sway", "-c", config], dict(session, WLR_BACKENDS="headless",
                                                                    WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        names = [n for n in os.listdir(run) if n.startswith("wayland-") and not n.endswith(".lock")]
        if names:
            time.sleep(0.5)
            return proc, dict(session, WAYLAND_DISPLAY=names[0])
        time.sleep(0.1)
    stop(proc)
    raise RuntimeError("sway did not start")


def one_round(program, width, height, seconds, folder):
    """Answers {config: {part: (idle, storm)}}."""
    procs, fds = [], {}
    said = tempfile.TemporaryFile()
    try:
        band_x, band_display = start_xvfb(width, height)
        procs.append(band_x)
        sway, session = start_sway(width, height, folder)
        procs.append(sway)
        sysfs, dev, fds = make_tree(os.path.join(folder, "devices"))
        band = subprocess.Popen([program], env=dict(os.environ, DISPLAY=band_display), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        # The namespace script and setpriv end by exec-ing the program: the same process.
        layer = subprocess.Popen([NAMESPACE, sysfs, dev] + as_user([program], session), stdout=subprocess.DEVNULL,
                                 stderr=said)
        procs += [band, layer]
        time.sleep(SETTLE_S)
        for p in procs:
            if p.poll() is not None:
                raise RuntimeError(f"{p.args} ended early (status {p.returncode})")
        parts = {"band": {"program": band.pid, "server": band_x.pid},
                 "layer": {"program": layer.pid, "server": sway.pid}}
        pids = [pid for config in parts.values() for pid in config.values()]
        idle, busy = idle_then_storm(pids, [band_display], width, height, seconds,
                                     also=lambda: frame_storm(fds, seconds, width, height))
        said.seek(0)
        if text := said.read().decode().strip():
            raise RuntimeError(f"the layer stage said: {text}")
        return {config: {part: (idle[pid], busy[pid]) for part, pid in p.items()} for config, p in parts.items()}
    finally:
        for p in reversed(procs):
            stop(p)
        for fd in fds.values():
            os.close(fd)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--seconds", type=float, default=10.0)
    p.add_argument("--size", default="1920x1080")
    p.add_argument("--rounds", type=int, default=5)
    args = p.parse_args()
    for tool in ("Xvfb", "xdotool", "sway", "setpriv"):
        if shutil.which(tool) is None:
            sys.exit(f"wayland_bench: {tool} is missing")
    if os.geteuid() != 0:
        sys.exit("wayland_bench: starting sway as another user needs root")
    width, height = (int(v) for v in args.size.split("x"))
    program = os.path.abspath(args.program)
    print(f"wayland_bench: {os.cpu_count()} cores, {args.seconds:.0f} s per figure, median of {args.rounds} rounds, "
          f"{args.size} outputs side by side")
    rounds = []
    for k in range(args.rounds):
        with tempfile.TemporaryDirectory(prefix="hop-sway-") as folder:
            rounds.append(one_round(program, width, height, args.seconds, folder))
        totals = {c: sum(v[0] for v in parts.values()) for c, parts in rounds[-1].items()}
        print(f"  round {k + 1}: idle totals " + ", ".join(f"{c} {pct(t)}" for c, t in totals.items()))
        sys.stdout.flush()

    names = {"band": "X11 band (program, Xvfb)", "layer": "layer surface (program, sway)"}
    fmt = "  {:<32} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}"
    print("\nCPU, % of one core (program, its display server, and their sum)")
    print(fmt.format("", "program", "server", "total", "program", "server", "total"))
    print(fmt.format("", "idle", "idle", "idle", "storm", "storm", "storm"))
    totals = {}
    for config in ("band", "layer"):
        cells = []
        for i in (0, 1):
            for part in ("program", "server"):
                cells.append(pct(median([r[config][part][i] for r in rounds])))
            total = median([sum(v[i] for v in r[config].values()) for r in rounds])
            totals[(config, i)] = total
            cells.append(pct(total))
        print(fmt.format(names[config], *cells))
    idle = totals[("layer", 0)] / totals[("band", 0)]
    storm = totals[("layer", 1)] / totals[("band", 1)]
    print(f"  goal (idle, program + sway against the band's program + Xvfb): {idle:.2f}x <= 1.0x "
          f"{'met' if idle <= 1.0 else 'MISSED'}; storm {storm:.2f}x (no goal)")


if __name__ == "__main__":
    main()
