"""Makes docs/winquad.png: winquad's window with the sample picture of
scripts/run, under Xvfb. Run it after a build:

    python3 tests/e2e/shots/winquad.py [BIN_DIR]
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
if len(sys.argv) > 1:
    os.environ["BIN_DIR"] = os.path.abspath(sys.argv[1])

import xharness  # noqa: E402  (after BIN_DIR is known)
import winquad_support as wq  # noqa: E402


def main():
    out = os.path.join(xharness.SOURCE_DIR, "docs", "winquad.png")
    with xharness.XServer() as x, xharness.WorkFolder() as folder:
        subprocess.run([os.path.join(xharness.SOURCE_DIR, "scripts", "prepare", "winquad"),
                        xharness.BIN_DIR, folder.path], check=True)
        prog = wq.start(x, folder)
        x.answer_box("Start FullScreen?", "Escape")
        win = x.find_window(wq.TITLE)
        if wq.wait_picture(x, win, wq.expected_colours()):
            raise SystemExit("winquad did not show its picture")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        x.save_screenshot(out, win)
        x.key(win, "Escape")
        prog.wait()
    print(out)


if __name__ == "__main__":
    main()
