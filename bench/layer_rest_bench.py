#!/usr/bin/env python3
"""CPU of the layer stage while nobody sees it, next to while it is covered.

The program runs as a layer surface of a headless sway (pixman renderer, no Xwayland), started as
an unprivileged user (sway refuses root) with a private runtime directory. Each round measures
SECONDS of each, in this order:
  * shown: the strip plays on its output;
  * covered: a native window full screen over it (the tests' client);
  * powered off: its output switched off (`swaymsg output HEADLESS-1 dpms off`), then on again;
    left out when sway does not report it off (sway 1.7's headless backend cannot switch off);
CPU of the program and of sway is the scheduler's run time as a share of one core; each figure is
the median of --rounds rounds.

    layer_rest_bench.py --program build/bench/hoplarkette [--client build/test/tests/wayland_test_client]

Without --client (the tests' client, built by `make build-test`) the covered phase is left out.
"""

import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile
import time

from benchlib import cpu_seconds, median, stop
from wayland_bench import SETTLE_S, as_user, start_sway


def shares(pids, seconds):
    """Each pid's share of one core over `seconds` of wall time."""
    before = {pid: cpu_seconds(pid) for pid in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - t0
    return {pid: (cpu_seconds(pid) - before[pid]) / wall for pid in pids}


def swaymsg(session, *args):
    """swaymsg's answer, parsed."""
    socket = glob.glob(os.path.join(session["XDG_RUNTIME_DIR"], "sway-ipc.*.sock"))
    done = subprocess.run(as_user(["swaymsg", "-r"] + list(args), dict(session, SWAYSOCK=socket[0])),
                          stdout=subprocess.PIPE, text=True)
    return json.loads(done.stdout or "null")


def switched_off(session):
    """Whether sway reports its output switched off (DPMS)."""
    return not any(o.get("dpms", True) for o in swaymsg(session, "-t", "get_outputs"))


def one_round(program, client, seconds, folder):
    """Answers {phase: (program, sway)}."""
    procs = []
    try:
        sway, session = start_sway(1920, 1080, folder)
        procs.append(sway)
        stage = subprocess.Popen(as_user([program], session), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(stage)
        time.sleep(SETTLE_S)
        if stage.poll() is not None:
            raise RuntimeError(f"the program ended early (status {stage.returncode})")
        pids = [stage.pid, sway.pid]
        out = {"shown": shares(pids, seconds)}

        if client:
            out["covered"] = covered(client, session, pids, seconds, procs)
        swaymsg(session, "output", "HEADLESS-1", "dpms", "off")
        time.sleep(1)
        if switched_off(session):
            out["powered off"] = shares(pids, seconds)
        else:
            print("sway did not switch its output off (its headless backend refuses): that phase is left out",
                  file=sys.stderr)
        swaymsg(session, "output", "HEADLESS-1", "dpms", "on")
        if stage.poll() is not None:
            raise RuntimeError(f"the program ended (status {stage.returncode})")
        return {phase: (s[stage.pid], s[sway.pid]) for phase, s in out.items()}
    finally:
        for p in reversed(procs):
            stop(p)


def covered(client, session, pids, seconds, procs):
    """The shares while a full-screen window of `client` covers the strip."""
    window = subprocess.Popen(as_user([client, "window", "2060A0", "fullscreen"], session),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    procs.append(window)
    if not window.stdout.readline().startswith("ready"):
        raise RuntimeError("the full-screen window did not show")
    time.sleep(1)
    measured = shares(pids, seconds)
    stop(window)
    time.sleep(1)
    return measured


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--client")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("layer_rest_bench: starting sway as another user needs root")
    rounds = []
    for r in range(args.rounds):
        with tempfile.TemporaryDirectory(prefix="hop-sway-") as folder:
            client = os.path.abspath(args.client) if args.client else None
            rounds.append(one_round(os.path.abspath(args.program), client, args.seconds, folder))
        print(f"round {r + 1}: " + ", ".join(f"{phase} {100 * p:.2f} % / {100 * s:.2f} %"
                                             for phase, (p, s) in rounds[-1].items()), flush=True)
    print(f"layer stage, CPU over {args.seconds:.0f} s as a share of one core (program / sway), "
          f"medians of {args.rounds} rounds:")
    for phase in rounds[0]:
        if all(phase in r for r in rounds):
            print(f"  {phase:12} {100 * median([r[phase][0] for r in rounds]):.2f} % / "
                  f"{100 * median([r[phase][1] for r in rounds]):.2f} %")


if __name__ == "__main__":
    main()
