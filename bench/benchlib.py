"""What the benches share: CPU and memory of processes, private Xvfb screens, the input storm
through xdotool, and a fake tree of kernel event devices with its own storms.

Only the standard library is used.
"""

import os
import select
import struct
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NAMESPACE = os.path.join(HERE, "..", "tests", "support", "fake-input-namespace")
SETTLE_S = 1.5  # s after start before measuring: start-up work is not part of the idle figure


def cpu_seconds(pid):
    """Time on a CPU of all the process's threads: the scheduler's own count, in nanoseconds, which
    unlike utime + stime is not sampled at the clock tick."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that just ended
    return total / 1e9


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Window:
    """CPU share of one core used by each watched process over a stretch of wall time."""

    def __init__(self, pids):
        self.pids = pids
        self.t0 = time.monotonic()
        self.c0 = {p: cpu_seconds(p) for p in pids}

    def shares(self):
        dt = time.monotonic() - self.t0
        return {p: (cpu_seconds(p) - self.c0[p]) / dt for p in self.pids}


def start_xvfb(width, height):
    r, w = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([r], [], [], 0.5)
        if ready:
            chunk = os.read(r, 32)
            if not chunk:
                break
            number += chunk
    os.close(r)
    if not number.strip():
        proc.kill()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number.decode().strip()


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def storm_args(width, height, seconds):
    """One xdotool command line: cursor jumps every frame, a click every 0.25 s, a key every 0.1 s."""
    events = []
    frame = 1 / 30
    for k in range(int(seconds / frame)):
        x, y = (width - 10, 20) if k % 2 else (10, height - 300)
        events.append((k * frame, 0, ["mousemove", str(x), str(y)]))
    for k in range(int(seconds / 0.25)):
        events.append((k * 0.25, 1, ["mousedown", "1"]))
        events.append((k * 0.25 + 0.05, 1, ["mouseup", "1"]))
    for k in range(int(seconds / 0.1)):
        events.append((k * 0.1, 2, ["keydown", "--delay", "0", "a"]))  # no 12 ms pause after it
        events.append((k * 0.1 + 0.05, 2, ["keyup", "--delay", "0", "a"]))
    events.sort(key=lambda e: (e[0], e[1]))
    args, now = ["xdotool"], 0.0
    for t, _, cmd in events:
        if t - now > 0.0005:
            args += ["sleep", f"{t - now:.4f}"]
            now = t
        args += cmd
    return args


def idle_then_storm(pids, displays, width, height, seconds, also=None):
    """CPU shares of `pids` over `seconds` untouched, then over the same input storm driven on every
    X display of `displays` at once, and by `also()` (the storm of another input source, lasting
    `seconds`) when given. Answers (idle, storm), each {pid: share}."""
    w = Window(pids)
    time.sleep(seconds)
    idle = w.shares()
    w = Window(pids)
    storms = [threading.Thread(target=subprocess.run, args=(storm_args(width, height, seconds),),
                               kwargs={"env": dict(os.environ, DISPLAY=d), "check": False}) for d in displays]
    for t in storms:
        t.start()
    if also:
        also()
    for t in storms:
        t.join()
    return idle, w.shares()


def pct(v):
    return "-" if v is None else f"{100 * v:.1f}%"


def mib(v):
    return "-" if v is None else f"{v:.1f}"


def ratio(a, b):
    return "-" if a is None or b is None or b == 0 else f"{a / b:.2f}x"


def median(values):
    v = sorted(values)
    return v[len(v) // 2] if len(v) % 2 else (v[len(v) // 2 - 1] + v[len(v) // 2]) / 2



# ---- a fake tree of event devices -----------------------------------------------------------

EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_SW = 0, 1, 2, 3, 5
KEY_A, KEY_POWER, BTN_LEFT, BTN_TOUCH = 30, 116, 0x110, 0x14A


def mask(*bits):
    """A sysfs bit mask as a 64-bit kernel prints it."""
    words = [0] * (max(bits) // 64 + 1)
    for b in bits:
        words[b // 64] |= 1 << (b % 64)
    return " ".join([f"{words[-1]:x}"] + [f"{w:016x}" for w in reversed(words[:-1])]) + "\n"


DEVICES = {  # name: (ev, key, rel, abs)
    "event0": (mask(EV_SYN, EV_KEY), mask(KEY_POWER), "0\n", "0\n"),
    "event1": (mask(EV_SYN, EV_SW), "0\n", "0\n", "0\n"),
    "event2": (mask(EV_SYN, EV_KEY, 4, 17, 20), mask(*range(1, 84)), "0\n", "0\n"),
    "event3": (mask(EV_SYN, EV_KEY, EV_REL), mask(BTN_LEFT, BTN_LEFT + 1, BTN_LEFT + 2), mask(0, 1, 8), "0\n"),
    "event4": (mask(EV_SYN, EV_KEY, EV_ABS), mask(BTN_LEFT, BTN_TOUCH), "0\n", mask(0, 1, 24)),
}


def make_tree(root):
    """The fake sysfs and device folder; answers the FIFOs' write ends by device name."""
    sysfs, dev = os.path.join(root, "sys"), os.path.join(root, "dev")
    os.makedirs(os.path.join(dev, "input"))
    fds = {}
    for name, caps in DEVICES.items():
        entry = os.path.join(sysfs, name)
        os.makedirs(os.path.join(entry, "device", "capabilities"))
        for part, text in zip(("ev", "key", "rel", "abs"), caps):
            with open(os.path.join(entry, "device", "capabilities", part), "w") as f:
                f.write(text)
        with open(os.path.join(entry, "uevent"), "w") as f:
            f.write(f"MAJOR=13\nMINOR=64\nDEVNAME=input/{name}\n")
        node = os.path.join(dev, "input", name)
        os.mkfifo(node, 0o644)
        fds[name] = os.open(node, os.O_RDWR | os.O_NONBLOCK)
    return sysfs, dev, fds


def make_seat(root, uid):
    """logind's record of the first seat with `uid` active, in a folder that the namespace script
    puts at /run/systemd (--run-systemd); answers the folder."""
    run = os.path.join(root, "run-systemd")
    os.makedirs(os.path.join(run, "seats"), mode=0o755)
    path = os.path.join(run, "seats", "seat0")
    with open(path + ".new", "w") as f:
        f.write(f"IS_SEAT0=1\nACTIVE=c{uid}\nACTIVE_UID={uid}\nSESSIONS=c{uid}\nUIDS={uid}\n")
    os.chmod(path + ".new", 0o644)
    os.rename(path + ".new", path)
    return run


def record(kind, code, value):
    now = time.time()
    return struct.pack("@llHHi", int(now), int(now % 1 * 1e6), kind, code, value)


def report(kind, code, value):
    return record(kind, code, value) + record(EV_SYN, 0, 0)


def device_storm(fds, seconds):
    """A 1000 Hz mouse, a click every 0.25 s and a key every 0.1 s, each held 50 ms."""
    start = time.monotonic()
    tick = 0
    while (now := time.monotonic() - start) < seconds:
        os.write(fds["event3"], record(EV_REL, 0, 3 if tick % 400 < 200 else -3) + record(EV_REL, 1, 1) +
                 record(EV_SYN, 0, 0))
        ms = int(now * 1000)
        if tick % 10 == 0:
            os.write(fds["event3"], report(EV_KEY, BTN_LEFT, 1 if ms % 250 < 50 else 0))
            os.write(fds["event2"], report(EV_KEY, KEY_A, 1 if ms % 100 < 50 else 0))
        tick += 1
        time.sleep(max(0.0, start + tick / 1000 - time.monotonic()))


def frame_storm(fds, seconds, width, height):
    """cpu_bench's storm through the devices: the cursor jumps across the screen every frame,
    a click every 0.25 s and a key every 0.1 s, each held 50 ms."""
    start = time.monotonic()
    frame = 0
    while (now := time.monotonic() - start) < seconds:
        sign = 1 if frame % 2 else -1
        ms = int(now * 1000)
        os.write(fds["event3"], record(EV_REL, 0, sign * (width - 20)) + record(EV_REL, 1, -sign * (height - 320)) +
                 record(EV_KEY, BTN_LEFT, 1 if ms % 250 < 50 else 0) + record(EV_SYN, 0, 0))
        os.write(fds["event2"], report(EV_KEY, KEY_A, 1 if ms % 100 < 50 else 0))
        frame += 1
        time.sleep(max(0.0, start + frame / 30 - time.monotonic()))


def children(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return [int(k) for k in f.read().split()]
