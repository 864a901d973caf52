"""Makes docs/photoplane.png: photoplane on its sample data under Xvfb, as it first shows.

    python3 tests/e2e/shots/photoplane.py    (BIN_DIR defaults to build/release/bin)
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xharness import SOURCE_DIR, WorkFolder, XServer, bin_path  # noqa: E402

with XServer() as x, WorkFolder() as folder:
    subprocess.run([os.path.join(SOURCE_DIR, "scripts", "prepare", "photoplane"), os.path.dirname(bin_path("photoplane")),
                    folder.path], check=True)
    prog = x.run([bin_path("photoplane")], cwd=folder.path)
    win = x.find_window("photoplane")
    # Before its first frame the window may hold anything: wait for the black ground and the left quad.
    x.wait_screenshot(win, lambda img: img.pixel(2, 2) == (0, 0, 0) and img.pixel(65, 125) != (0, 0, 0))
    out = os.path.join(SOURCE_DIR, "docs", "photoplane.png")
    x.save_screenshot(out, win)
    prog.stop()
    print(out)
