"""Makes docs/woodbox.png: woodbox on its sample data under Xvfb, as it first shows.

    python3 tests/e2e/shots/woodbox.py    (BIN_DIR defaults to build/release/bin)
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xharness import SOURCE_DIR, WorkFolder, XServer, bin_path  # noqa: E402

with XServer() as x, WorkFolder() as folder:
    subprocess.run([os.path.join(SOURCE_DIR, "scripts", "prepare", "woodbox"), os.path.dirname(bin_path("woodbox")),
                    folder.path], check=True)
    prog = x.run([bin_path("woodbox")], cwd=folder.path)
    win = x.find_window("woodbox")
    # Before its first frame the window may hold anything: wait for the white ground and the portrait.
    x.wait_screenshot(win, lambda img: img.pixel(0, 0) == (255, 255, 255) and img.pixel(250, 230) not in ((255, 255, 255), (0, 0, 0)))
    out = os.path.join(SOURCE_DIR, "docs", "woodbox.png")
    x.save_screenshot(out, win)
    prog.stop()
    print(out)
