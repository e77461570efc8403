#!/usr/bin/env python3
"""CPU of the program reading the kernel's event devices next to the program reading the X server.

Two Xvfb screens run at the same time, so that whatever else loads the machine loads both:
  * X path: the program as on an X11 session, input asked of the X server every frame;
  * event-device path: the program as in a Wayland session (WAYLAND_DISPLAY set), in a private
    mount namespace whose /sys/class/input and /dev/input are a fake tree of FIFOs: a keyboard,
    a mouse, a touchpad and two devices it leaves alone (a power button, a lid switch).
Each round measures 10 s untouched (idle), then 10 s of input: on the X path cpu_bench's storm
through xdotool (the cursor jumps every frame, a click every 0.25 s, a key every 0.1 s); on the
event-device path the same clicks and keys written to the FIFOs, and a mouse reporting motion
1000 times a second, as a gaming mouse does. CPU is the scheduler's run time of each process as
a share of one core; each figure is the median of --rounds rounds. The goal: idle, the
event-device path costs no more than the X path. Needs root (the mount namespace).

    evdev_bench.py --program build/bench/hoplarkette [--rounds 3]

With --helper both screens read the event devices: one program through the input helper beside it
(build/bench/hoplarkette-input), the other a copy of the program alone, which reads them itself.
The helper's own CPU is measured too; the goal: program plus helper at most 1.1x the program
alone, the helper alone at most 0.1 % of a core idle.

Only the standard library is used.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time

from benchlib import (NAMESPACE, Window, children, device_storm, make_seat, make_tree, median, pct, start_xvfb, stop,
                      storm_args)

SETTLE_S = 2.5  # s after start: start-up work is not part of the idle figure

def round_once(program, seconds, width, height):
    xa, da = start_xvfb(width, height)
    xb, db = start_xvfb(width, height)
    root = tempfile.mkdtemp(prefix="hopbench-devices-")
    sysfs, dev, fds = make_tree(root)
    env_x = dict(os.environ, DISPLAY=da)
    env_x.pop("WAYLAND_DISPLAY", None)
    env_ev = dict(os.environ, DISPLAY=db, WAYLAND_DISPLAY="wayland-bench")
    x_path = subprocess.Popen([program], env=env_x, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Its standard error stays empty only when the event devices serve.
    ev_err = tempfile.TemporaryFile()
    ev_path = subprocess.Popen([NAMESPACE, sysfs, dev, program], env=env_ev, stdout=subprocess.DEVNULL,
                               stderr=ev_err)
    try:
        time.sleep(SETTLE_S)
        for p in (x_path, ev_path):
            if p.poll() is not None:
                raise RuntimeError("a program ended early")
        # The namespace script ends by exec-ing the program: the same process.
        pids = [x_path.pid, xa.pid, ev_path.pid, xb.pid]
        out = {}
        w = Window(pids)
        time.sleep(seconds)
        out["idle"] = w.shares()
        w = Window(pids)
        storm = threading.Thread(target=subprocess.run, args=(storm_args(width, height, seconds),),
                                 kwargs={"env": env_x, "check": False})
        storm.start()
        device_storm(fds, seconds)
        storm.join()
        out["input"] = w.shares()
        ev_err.seek(0)
        said = ev_err.read().decode().strip()
        if said:
            raise RuntimeError(f"the event-device path said: {said}")
        return pids, out
    finally:
        for p in (x_path, ev_path, xa, xb):
            stop(p)
        for fd in fds.values():
            os.close(fd)
        subprocess.run(["rm", "-rf", root], check=False)


def round_helper(program, seconds, width, height):
    """One round of the program through its helper (A) beside a copy reading the devices (B)."""
    xa, da = start_xvfb(width, height)
    xb, db = start_xvfb(width, height)
    root = tempfile.mkdtemp(prefix="hopbench-devices-")
    sysfs, dev, fds = make_tree(root)
    seat = make_seat(root, os.getuid())  # the helper serves only the user at the seat
    alone = os.path.join(root, "alone")
    os.makedirs(alone)
    subprocess.run(["cp", program, alone], check=True)
    procs = []
    try:
        for path, display in ((program, da), (os.path.join(alone, os.path.basename(program)), db)):
            env = dict(os.environ, DISPLAY=display, WAYLAND_DISPLAY="wayland-bench")
            procs.append(subprocess.Popen([NAMESPACE, "--run-systemd", seat, sysfs, dev, path], env=env,
                                          stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        time.sleep(SETTLE_S)
        helpers = children(procs[0].pid)
        if len(helpers) != 1 or children(procs[1].pid):
            raise RuntimeError("the first program should have one helper, the second none")
        pids = [procs[0].pid, helpers[0], procs[1].pid]
        out = {}
        w = Window(pids)
        time.sleep(seconds)
        out["idle"] = w.shares()
        w = Window(pids)
        device_storm(fds, seconds)
        out["input"] = w.shares()
        return pids, out
    finally:
        for p in procs + [xa, xb]:
            stop(p)
        for fd in fds.values():
            os.close(fd)
        subprocess.run(["rm", "-rf", root], check=False)


def gather(args, one_round, keys, said):
    """Runs --rounds rounds of one_round(program, seconds, width, height), which answers the pids
    measured and their CPU shares {"idle": {pid: share}, "input": ...}; answers the shares by
    "<key>_idle" and "<key>_in", one per round, `keys` naming the pids in order."""
    rows = {f"{k}_{s}": [] for k in keys for s in ("idle", "in")}
    for r in range(args.rounds):
        pids, out = one_round(args.program, args.seconds, 1920, 1080)
        for stretch, suffix in (("idle", "idle"), ("input", "in")):
            for key, pid in zip(keys, pids):
                rows[f"{key}_{suffix}"].append(out[stretch][pid])
        print(f"round {r + 1}: {said(out, pids)}", flush=True)
    return rows


def main_helper(args):
    def said(out, pids):
        return (f"idle through the helper {pct(out['idle'][pids[0]])} + {pct(out['idle'][pids[1]])},"
                f" reading itself {pct(out['idle'][pids[2]])}")

    rows = gather(args, round_helper, ("p", "h", "d"), said)
    m = {k: median(v) for k, v in rows.items()}
    print("\nCPU, share of one core, median of", args.rounds, "rounds, 1920x1080, X11 stage of a Wayland session:")
    print("| event devices read | program idle | helper idle | program with input | helper with input |")
    print("|---|---|---|---|---|")
    print(f"| through the helper | {pct(m['p_idle'])} | {pct(m['h_idle'])} | {pct(m['p_in'])} | {pct(m['h_in'])} |")
    print(f"| by the program | {pct(m['d_idle'])} | - | {pct(m['d_in'])} | - |")
    for stretch in ("idle", "in"):
        ratios = [(p + h) / d for p, h, d in zip(rows[f"p_{stretch}"], rows[f"h_{stretch}"], rows[f"d_{stretch}"])
                  if d > 0]
        print(f"{stretch}, program + helper / program alone: {median(ratios):.2f}x"
              f" (rounds {min(ratios):.2f} to {max(ratios):.2f})")
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--seconds", type=float, default=10.0)
    p.add_argument("--helper", action="store_true", help="the input helper against the program reading itself")
    args = p.parse_args()
    if os.geteuid() != 0:
        print("evdev_bench: needs root for its private mount namespace; skipped")
        return 0
    if args.helper:
        return main_helper(args)
    def said(out, pids):
        return f"idle X path {pct(out['idle'][pids[0]])}, event devices {pct(out['idle'][pids[2]])}"

    rows = gather(args, round_once, ("x", "xs", "ev", "evs"), said)
    m = {k: median(v) for k, v in rows.items()}
    print("\nCPU, share of one core, median of", args.rounds, "rounds, 1920x1080:")
    print("| input source | program idle | with input | X server, idle / with input |")
    print("|---|---|---|---|")
    print(f"| X server | {pct(m['x_idle'])} | {pct(m['x_in'])} | {pct(m['xs_idle'])} / {pct(m['xs_in'])} |")
    print(f"| event devices | {pct(m['ev_idle'])} | {pct(m['ev_in'])} | {pct(m['evs_idle'])} / {pct(m['evs_in'])} |")
    ratios = [e / x for e, x in zip(rows["ev_idle"], rows["x_idle"]) if x > 0]
    print(f"idle, event devices / X path: {median(ratios):.2f}x (rounds {min(ratios):.2f} to {max(ratios):.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
