"""Takes docs/daynight.png: daynight on its sample data, the slider a little
under halfway, so the lights of the night side show through the day.

    python3 tests/e2e/shots/daynight.py     (after a release build)
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xharness import SOURCE_DIR, WorkFolder, XServer, bin_path  # noqa: E402

OUT = os.path.join(SOURCE_DIR, "docs", "daynight.png")


def main():
    with WorkFolder() as folder, XServer() as x:
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "prepare", "daynight"), bin_path(""), folder.path],
                       check=True)
        prog = x.run([bin_path("daynight")], cwd=folder.path)
        prog.wait_line(r"reshape\(1024, 532\)")
        win = x.find_window("^Day, Night$")
        x.drag(win, [(33, 10), (200, 10), (420, 10)])
        prog.wait_line(re.escape('We got a "slider(0.405236)" event'))
        x.move_in(win, 700, 10)   # off the thumb: no highlight
        x.wait_pixel(win, 10 + 410 - 10, 10, lambda p: p[0] < 160)
        # The picture is drawn after the slider: wait until two screenshots agree.
        previous = []

        def settled(img):
            grid = [img.pixel(px, py) for px in range(0, 1024, 37) for py in range(20, 532, 29)]
            same = grid == previous
            previous[:] = grid
            return same
        x.wait_screenshot(win, settled)
        x.save_screenshot(OUT, win)
        prog.stop()
    print(OUT)


if __name__ == "__main__":
    main()
