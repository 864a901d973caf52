#!/usr/bin/env python3
"""skyboxconvert as a user runs it, each run a fresh process: an 8192 x 4096
JPEG panorama to a KTX2 cube map of 2048-pixel faces with every mip level
and without (--no-mips), in pairs run back to back in random order; the
wall time of each, the median of the pairs' ratios, and the peak resident
memory (/usr/bin/time -v). Each case replaces its own output file, so that
neither pays for dropping the other's (larger or smaller) old one. Writes
one JSON file.

The memory goal counts bytes as the pixels hold them: the input decoded
(4 bytes a pixel, as the reader keeps it), the output's texels (4 bytes,
every level), and 64 MiB besides.

usage: convert_bench.py BIN_DIR OUT.json [REPETITIONS]
"""
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH = 8192
FACE = WIDTH // 4
CASES = {"mips": [], "no-mips": ["--no-mips"]}


def run(bin_dir, folder, case):
    began = time.monotonic()
    res = subprocess.run(["/usr/bin/time", "-v", os.path.join(bin_dir, "skyboxconvert"), "--force", *CASES[case],
                          "pano.jpg", f"out-{case}.ktx2"], cwd=folder, capture_output=True, text=True)
    ms = (time.monotonic() - began) * 1000
    if res.returncode != 0:
        raise RuntimeError(res.stderr)
    kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", res.stderr).group(1))
    return ms, kib / 1024


def main(bin_dir, out_path, repetitions):
    bin_dir = os.path.abspath(bin_dir)
    folder = tempfile.mkdtemp(prefix="convert-bench-")
    try:
        subprocess.run([os.path.join(bin_dir, "bench_panorama"), str(WIDTH), os.path.join(folder, "pano.jpg")],
                       check=True)
        times = {case: [] for case in CASES}
        peaks = {case: [] for case in CASES}
        ratios = []
        for _ in range(repetitions):
            pair = list(CASES)
            random.shuffle(pair)
            for case in pair:
                ms, mib = run(bin_dir, folder, case)
                times[case].append(ms)
                peaks[case].append(mib)
            ratios.append(times["mips"][-1] / times["no-mips"][-1])
    finally:
        shutil.rmtree(folder)
    levels = FACE.bit_length()  # 2048 down to 1
    texels = sum(6 * (FACE >> i) ** 2 for i in range(levels))
    result = {
        "cores": os.cpu_count(),
        "width": WIDTH,
        "face": FACE,
        "ms": {case: statistics.median(v) for case, v in times.items()},
        "pair_ratio": statistics.median(ratios),
        "pairs": repetitions,
        "peak_mib": {case: max(v) for case, v in peaks.items()},
        "input_mib": WIDTH * (WIDTH // 2) * 4 / 2**20,
        "output_mib": {"mips": texels * 4 / 2**20, "no-mips": 6 * FACE * FACE * 4 / 2**20},
    }
    with open(out_path, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.split("\n\n")[-1].strip())
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 9)
