"""Takes docs/NAME.png: the program NAME on its sample data under Xvfb, once
its window shows what the picture is for."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from xharness import BIN_DIR, SOURCE_DIR, WorkFolder, XServer, bin_path  # noqa: E402


def take(name, ready, title=None, act=None):
    """Starts NAME in a folder filled by scripts/prepare/NAME, finds its
    window by title (NAME when None), calls act(x, win, prog) when given,
    waits for a screenshot for which ready(img) holds and saves the window."""
    out = os.path.join(SOURCE_DIR, "docs", name + ".png")
    with XServer() as x, WorkFolder() as folder:
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "prepare", name), BIN_DIR, folder.path], check=True)
        prog = x.run([bin_path(name)], cwd=folder.path)
        win = x.find_window(title or name)
        if act:
            act(x, win, prog)
        x.wait_screenshot(win, ready)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        x.save_screenshot(out, win)
        prog.stop()
    print(out)
