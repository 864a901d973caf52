"""The import's speed against its floor, as whole processes run in turn
(floor, import, floor, import, ...), so that a busy moment of a shared
machine lands on both: the median of the pair-by-pair ratios of wall time
and of CPU time (user + system, from the kernel's accounting of each
finished process). Prints a Markdown section.

usage: import_pairs.py BIN_FOLDER [PAIRS]"""

import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(args):
    """(wall seconds, CPU seconds) of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(args)} failed")
    return wall, usage.ru_utime + usage.ru_stime


def main(argv):
    program = os.path.join(argv[1], "import_floor_bench")
    pairs = int(argv[2]) if len(argv) > 2 else 9
    with tempfile.TemporaryDirectory() as folder:
        panorama = os.path.join(folder, "pano.jpg")
        subprocess.run([program, "make", panorama], check=True)
        runs = {"floor": [], "import": []}
        timed([program, "floor", panorama, folder])  # a warm-up of each, not counted
        timed([program, "import", panorama, folder])
        for _ in range(pairs):
            for mode in runs:
                runs[mode].append(timed([program, mode, panorama, folder]))
    median = statistics.median
    print("## Import against its floor")
    print()
    print(f"An 8192 x 4096 JPEG panorama to six 2048-pixel JPEG faces, {os.cpu_count()} cores, {pairs} pairs of "
          "processes run in turn; the floor decodes the panorama once with libjpeg-turbo and encodes six faces in "
          "parallel (`bench/import_floor_bench.cpp`).")
    print()
    print("| | floor | import | import / floor (median of the pairs) |")
    print("|---|---|---|---|")
    for what, index in [("wall time (s)", 0), ("CPU time (s)", 1)]:
        floor = [run[index] for run in runs["floor"]]
        ours = [run[index] for run in runs["import"]]
        ratio = median(o / f for o, f in zip(ours, floor))
        print(f"| {what} | {median(floor):.3f} | {median(ours):.3f} | {ratio:.2f} |")


if __name__ == "__main__":
    main(sys.argv)
