"""What winquad's end-to-end tests share: the known picture made by our
quadsample tool, where its parts land in the window, and starting winquad.

How the message boxes are answered: SDL draws its boxes as X windows of their
own, named after the caption. They are found by that name in
`xwininfo -root -tree` (XServer.find_named), focused with xdotool and answered
with a key: Return presses Yes (or OK), Escape presses No.
"""

import ctypes
import math
import os

from xharness import bin_path, close_to, run_tool

TITLE = "QUORVIN TUTORIALS"
PICTURE = os.path.join("data", "texture", "image2.jpg")

BAND = (250, 250, 250)
QUARTERS = {  # scheme -> top left, top right, bottom left, bottom right (as quadsample draws them)
    0: ((200, 30, 30), (30, 160, 60), (40, 60, 200), (230, 200, 40)),
    1: ((230, 200, 40), (40, 60, 200), (30, 160, 60), (200, 30, 30)),
}
BLACK = (0, 0, 0)

# Where to look, as (u, v) on the square: u from its left edge to its right,
# v from its top edge to its bottom; v < 0 is just above the square.
SPOTS = {
    "above the top edge": (0.5, -0.03),
    "top row": (0.5, 0.012),
    "band left": (0.25, 1 / 16),
    "band right": (0.75, 1 / 16),
    "top left": (0.25, 0.3),
    "top right": (0.75, 0.3),
    "bottom left": (0.25, 0.75),
    "bottom right": (0.75, 0.75),
}


def grey(rgb):
    r, g, b = rgb
    return ((r * 77 + g * 150 + b * 29) >> 8,) * 3


def expected_colours(scheme=0, greyscale=False):
    tl, tr, bl, br = QUARTERS[scheme]
    colours = {"above the top edge": BLACK, "top row": BAND, "band left": BAND, "band right": BAND,
               "top left": tl, "top right": tr, "bottom left": bl, "bottom right": br}
    return {k: grey(v) if greyscale else v for k, v in colours.items()}


def spot_pixels(width, height):
    """Client-area pixel of every spot: the unit square at z = -5 seen with a
    45-degree vertical field of view fills height / (2 * 5 * tan 22.5) pixels."""
    half = (height / 2) / (5 * math.tan(math.radians(22.5)))
    cx, cy = width / 2, height / 2
    return {name: (int(cx + (2 * u - 1) * half), int(cy + (2 * v - 1) * half)) for name, (u, v) in SPOTS.items()}


def make_picture(folder, width=256, height=256, scheme=0, greyscale=False):
    os.makedirs(os.path.join(folder.path, "data", "texture"), exist_ok=True)
    args = (["--grey"] if greyscale else []) + [folder.file(PICTURE), width, height, scheme]
    run_tool("quadsample", *args)


def mismatches(image, width, height, colours, offset=(0, 0), tolerance=10):
    """The spots whose pixel is not the expected colour, with what was seen."""
    wrong = {}
    spots = spot_pixels(width, height)
    for name, colour in colours.items():
        x, y = spots[name]
        seen = image.pixel(x + offset[0], y + offset[1])
        if not close_to(colour, tolerance)(seen):
            wrong[name] = (seen, colour)
    return wrong


def wait_picture(x, win, colours, width=640, height=480, tolerance=10, root_offset=None):
    """Polls screenshots of the window (or of the screen at root_offset) until
    every spot shows its colour; returns the last mismatches ({} on success)."""
    last = {}

    def look():
        image = x.screenshot(None if root_offset else win)
        last.clear()
        last.update(mismatches(image, width, height, colours, root_offset or (0, 0), tolerance))
        return not last
    try:
        x._until(look, 20, "the picture")
    except AssertionError:
        pass
    return last


def start(x, folder):
    return x.run([bin_path("winquad")], cwd=folder.path)


class ScreenSaver:
    """The X server's own screen saver, through libX11 and libXss: its timeout
    can be set and whether it is on can be read."""

    class _Info(ctypes.Structure):
        _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                    ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]

    ON = 1

    def __init__(self, display):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._xss = ctypes.CDLL("libXss.so.1")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x11.XSetScreenSaver.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * 4
        self._x11.XFlush.argtypes = [ctypes.c_void_p]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(self._Info)]
        self._display = self._x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        self._root = self._x11.XDefaultRootWindow(self._display)

    def set_timeout(self, seconds):
        self._x11.XSetScreenSaver(self._display, seconds, 0, 1, 1)
        self._x11.XFlush(self._display)

    def state(self):
        """(on, milliseconds since the last input)."""
        info = self._Info()
        self._xss.XScreenSaverQueryInfo(self._display, self._root, ctypes.byref(info))
        return info.state == self.ON, info.idle

    def close(self):
        self._x11.XCloseDisplay(self._display)
