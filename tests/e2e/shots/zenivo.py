"""Screenshots of the skybox viewer for docs/zenivo.md and the README: the clear-sky sample turned
toward its sun (docs/zenivo.png) and its pop-up menu with the "Select
Skybox" submenu open (docs/zenivo-menu.png). Runs under Xvfb:

    BIN_DIR=build/release/bin python3 tests/e2e/shots/zenivo.py
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from xharness import SOURCE_DIR, WorkFolder, XServer, bin_path  # noqa: E402

DOCS = os.path.join(SOURCE_DIR, "docs")


def crop_root(x, path, left, top, width, height):
    x._x("import", "-window", "root", "-crop", f"{width}x{height}+{left}+{top}", "+repage", path)


def outer(x, win):
    gx, gy, w, h = x.geometry(win)
    left, right, top, bottom = (int(v) for v in x._x("xprop", "-id", str(win), "_NET_FRAME_EXTENTS")
                                .split("=")[1].split(","))
    return gx - left, gy - top, w + left + right, h + top + bottom


def main():
    with WorkFolder() as folder, XServer() as x:
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "prepare", "zenivo"), bin_path(""), folder.path],
                       check=True)
        prog = x.run([bin_path("zenivo")], cwd=folder.path, env={"LC_ALL": "", "LANG": "en_US.UTF-8"})
        win = x.find_window(r"^Zenivo v1\.01 {10}")
        x.wait_window_name(win, r"   65°$")
        # Turn a little toward the sun of the clear-sky sample, a little up,
        # and widen the view.
        x.drag(win, [(420, 300), (440, 290), (460, 260)])
        x.move_in(win, 460, 260)
        x.click(5, repeat=29)
        x.wait_window_name(win, r"   70°   10°   100°$")
        time.sleep(0.3)
        os.makedirs(DOCS, exist_ok=True)
        left, top, w, h = outer(x, win)
        crop_root(x, os.path.join(DOCS, "zenivo.png"), left, top, w, h)

        x.move_in(win, 60, 40)
        x.click(3)
        time.sleep(0.5)
        x._x("xdotool", "key", "--delay", "100", "Down", "Right")
        time.sleep(0.6)
        crop_root(x, os.path.join(DOCS, "zenivo-menu.png"), left, top, w, h)
        x._x("xdotool", "key", "Escape", "Escape")
        time.sleep(0.3)
        x.key(win, "Escape")
        prog.wait()


if __name__ == "__main__":
    main()
