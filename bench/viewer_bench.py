#!/usr/bin/env python3
"""The viewer as a user starts it, each launch a fresh process on an Xvfb of
its own, beside its floor: launch to the loaded caption with six 2048² and
six 64² JPEG faces, the peak resident memory of each, the time of a switch
between two 2048² skyboxes (key to caption) and the peak after 20 switches.
zenivo beside zenivo_serial (faces one by one, GLU mipmaps) and
floor_viewer (bench/floor_viewer.cpp: only the work a skybox on screen
needs), once freeing each face's pixels after the upload and once keeping
them as the viewer does. Repetitions interleaved at random; BENCH_CPUS
(a taskset list such as 0-7) pins every program. Writes one JSON file.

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
SWITCH_ROUNDS = 3


def loaded(who, name, side):
    if who.startswith("floor"):
        return re.compile("^Floor " + name + " " + str(side) + "$")
    return re.compile(r"^Zenivo v1\.01 {10}" + name + "   " + str(side) + "   ")


def wait_title(x, rx, prog, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and prog.running():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", rx.pattern], env=x.env,
                             capture_output=True, text=True).stdout.split()
        if out:
            return int(out[0])
        time.sleep(0.002)
    raise RuntimeError(f"no window titled {rx.pattern!r}: {' '.join(prog.args)}\n" + "\n".join(prog.err_lines))


def peak_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return None


def cpu_count():
    """The cores the programs run on: those of BENCH_CPUS, else the machine's."""
    pinned = os.environ.get("BENCH_CPUS")
    if not pinned:
        return os.cpu_count()
    count = 0
    for part in pinned.split(","):
        first, _, last = part.partition("-")
        count += int(last or first) - int(first) + 1
    return count


def command(bin_dir, who, folder):
    pin = ["taskset", "-c", os.environ["BENCH_CPUS"]] if os.environ.get("BENCH_CPUS") else []
    if who == "ours":
        return pin + [os.path.join(bin_dir, "zenivo")]
    if who == "serial":
        return pin + [os.path.join(bin_dir, "zenivo_serial")]
    keep = ["--keep-pixels"] if who == "floor-kept" else []
    return pin + [os.path.join(bin_dir, "floor_viewer"), *keep, os.path.join(folder, "Skyboxes"), "Alpha", "Bravo"]


def start(x, args, folder):
    began = time.monotonic()
    prog = x.run(args, cwd=folder)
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
    programs = ("ours", "serial", "floor", "floor-kept")
    start_ms, start_peak, switch_peak, switch_ms = {}, {}, {}, {}
    with XServer() as x:
        cases = [(who, side) for who in programs for side in SIDES]
        for _ in range(repetitions):
            random.shuffle(cases)
            for who, side in cases:
                prog, began = start(x, command(bin_dir, who, folders[side]), folders[side])
                wait_title(x, loaded(who, "Alpha", side), prog)
                start_ms.setdefault((who, side), []).append((time.monotonic() - began) * 1e3)
                start_peak.setdefault((who, side), []).append(peak_mib(prog.proc.pid))
                prog.stop()
        order = list(programs)
        for _ in range(SWITCH_ROUNDS):
            random.shuffle(order)
            for who in order:
                prog, _ = start(x, command(bin_dir, who, folders[2048]), folders[2048])
                win = wait_title(x, loaded(who, "Alpha", 2048), prog)
                x.activate(win)
                for n in range(SWITCHES):
                    began = time.monotonic()
                    subprocess.run(["xdotool", "key", "space"], env=x.env, check=True)
                    wait_title(x, loaded(who, "Bravo" if n % 2 == 0 else "Alpha", 2048), prog)
                    switch_ms.setdefault(who, []).append((time.monotonic() - began) * 1e3)
                switch_peak.setdefault(who, []).append(peak_mib(prog.proc.pid))
                prog.stop()
    work.cleanup()
    result = {
        "cores": cpu_count(),
        "start_ms": {f"{who}/{side}": statistics.median(v) for (who, side), v in start_ms.items()},
        "start_peak_mib": {f"{who}/{side}": max(v) for (who, side), v in start_peak.items()},
        "switch_peak_mib": {who: max(v) for who, v in switch_peak.items()},
        "switch_ms": {who: statistics.median(v) for who, v in switch_ms.items()},
        "face_pixel_mib": 6 * 2048 * 2048 * 4 / 2**20,
    }
    with open(out_path, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 13)
