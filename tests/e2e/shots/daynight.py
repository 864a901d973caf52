"""Takes docs/daynight.png: daynight on its sample data, the slider a little
under halfway, so the lights of the night side show through the day.

    python3 tests/e2e/shots/daynight.py     (after a release build)
"""

import re

from sample_shot import take


def move_slider(x, win, prog):
    prog.wait_line(r"reshape\(1024, 532\)")
    x.drag(win, [(33, 10), (200, 10), (420, 10)])
    prog.wait_line(re.escape('We got a "slider(0.405236)" event'))
    x.move_in(win, 700, 10)   # off the thumb: no highlight
    x.wait_pixel(win, 10 + 410 - 10, 10, lambda p: p[0] < 160)


previous = []


def settled(img):
    """The picture is drawn after the slider: two screenshots in a row agree."""
    grid = [img.pixel(px, py) for px in range(0, 1024, 37) for py in range(20, 532, 29)]
    same = grid == previous
    previous[:] = grid
    return same


take("daynight", settled, title="^Day, Night$", act=move_slider)
