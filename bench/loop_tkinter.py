"""Baseline for the CPU comparison: the same loop as loop.tcl written with Python's tkinter.

Every 33 ms it deletes the items tagged "f" and creates again the items of one recorded frame of
the stage (the ".c create ..." lines written by frame_bench --dump), through cv.create_* calls.

    python3 loop_tkinter.py ITEMS_FILE
"""

import sys
import tkinter as tk


def load(root, path):
    items = []
    with open(path) as f:
        for line in f:
            words = root.tk.splitlist(line.strip())
            if len(words) < 3:
                continue
            kind, rest = words[2], words[3:]
            coords = []
            i = 0
            while i < len(rest):
                try:
                    coords.append(float(rest[i]))
                except ValueError:
                    break
                i += 1
            opts = {rest[j][1:]: rest[j + 1] for j in range(i, len(rest) - 1, 2)}
            items.append((kind, coords, opts))
    return items


def main():
    root = tk.Tk()
    sw = root.winfo_screenwidth()
    top = root.winfo_screenheight() - 80 - 150
    root.overrideredirect(True)
    root.geometry(f"{sw}x150+0+{top}")
    cv = tk.Canvas(root, width=sw, height=150, background="#FF00FF", highlightthickness=0)
    cv.pack()
    items = [(getattr(cv, "create_" + kind), coords, opts) for kind, coords, opts in load(root, sys.argv[1])]

    def frame():
        cv.delete("f")
        for create, coords, opts in items:
            create(*coords, **opts)
        root.after(33, frame)

    root.after(33, frame)
    root.mainloop()


if __name__ == "__main__":
    main()
