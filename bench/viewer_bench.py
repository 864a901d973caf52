#!/usr/bin/env python3
"""The viewer as a user starts it, each launch a fresh process on an Xvfb of
its own: launch to the loaded caption with six 2048² and six 64² JPEG
faces, the peak resident memory of each, and the peak after 20 switches
between two 2048² skyboxes. zenivo beside zenivo_serial (faces one by one,
GLU mipmaps), repetitions interleaved at random. Writes one JSON file.

usage: viewer_bench.py BIN_DIR OUT.json [REPETITIONS]
"""
import json
import os
import random
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from xharness import WorkFolder, XServer  # noqa: E402

SIDES = (2048, 64)
SWITCHES = 20


def loaded(name, side):
    return re.compile(r"^Zenivo v1\.01 {10}" + name + "   " + str(side) + "   ")


def wait_title(x, rx, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", rx.pattern], env=x.env,
                             capture_output=True, text=True).stdout.split()
        if out:
            return int(out[0])
        time.sleep(0.002)
    raise RuntimeError(f"no window titled {rx.pattern!r}")


def peak_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return None


def start(x, binary, folder):
    began = time.monotonic()
    prog = x.run([binary], cwd=folder)
    return prog, began


def main(bin_dir, out_path, repetitions):
    work = WorkFolder()
    folders = {}
    for side in SIDES:
        folder = os.path.join(work.path, str(side))
        skyboxes = os.path.join(folder, "Skyboxes")
        os.makedirs(skyboxes)
        for name in ("Alpha", "Bravo"):
            subprocess.run([os.path.join(bin_dir, "skyboxgen"), skyboxes, name, "long", str(side),
                            *["jpg"] * 6], check=True, capture_output=True)
        folders[side] = folder
    programs = {"ours": os.path.join(bin_dir, "zenivo"), "serial": os.path.join(bin_dir, "zenivo_serial")}
    start_ms, start_peak, switch_peak = {}, {}, {}
    with XServer() as x:
        cases = [(who, side) for who in programs for side in SIDES]
        for _ in range(repetitions):
            random.shuffle(cases)
            for who, side in cases:
                prog, began = start(x, programs[who], folders[side])
                wait_title(x, loaded("Alpha", side))
                start_ms.setdefault((who, side), []).append((time.monotonic() - began) * 1e3)
                start_peak.setdefault((who, side), []).append(peak_mib(prog.proc.pid))
                prog.stop()
        for who in programs:
            prog, _ = start(x, programs[who], folders[2048])
            win = wait_title(x, loaded("Alpha", 2048))
            for n in range(SWITCHES):
                x.key(win, "space")
                wait_title(x, loaded("Bravo" if n % 2 == 0 else "Alpha", 2048))
            switch_peak[who] = peak_mib(prog.proc.pid)
            prog.stop()
    work.cleanup()
    result = {
        "cores": os.cpu_count(),
        "start_ms": {f"{who}/{side}": statistics.median(v) for (who, side), v in start_ms.items()},
        "start_peak_mib": {f"{who}/{side}": max(v) for (who, side), v in start_peak.items()},
        "switch_peak_mib": switch_peak,
        "face_pixel_mib": 6 * 2048 * 2048 * 4 / 2**20,
    }
    with open(out_path, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 7)
