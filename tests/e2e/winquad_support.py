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

from xharness import ProgramTestCase, WorkFolder, XServer, bin_path, close_to, run_tool

TITLE = "QUORVIN TUTORIALS"
PICTURE = os.path.join("data", "texture", "image2.jpg")

BLACK = (0, 0, 0)


def parts(scheme=0):
    """The sample picture's parts as quadsample paints them, in that order:
    name -> ((left, top, right, bottom) as fractions of the picture, (r, g, b))."""
    rows = {}
    for line in run_tool("quadsample", "--parts", scheme).splitlines():
        name, *numbers = line.split()
        rows[name] = (tuple(map(float, numbers[:4])), tuple(map(int, numbers[4:])))
    return rows


def colour_at(painted, u, v):
    """The colour at (u, v) of the square: the last part painted there, black
    off the picture."""
    colour = BLACK
    for (left, top, right, bottom), rgb in painted.values():
        if left <= u < right and top <= v < bottom:
            colour = rgb
    return colour


def grey(rgb):
    """What a greyscale JPEG of the colour shows: its luma."""
    r, g, b = rgb
    return (round(0.299 * r + 0.587 * g + 0.114 * b),) * 3


def expected_colours(scheme=0, greyscale=False):
    """Where to look and what the window shows there: spot name -> ((u, v),
    colour), with (u, v) on the square, u from its left edge to its right, v
    from its top edge to its bottom. The spots are the middle of every part of
    the picture, its top row, and just above the square."""
    painted = parts(scheme)
    where = {name: ((left + right) / 2, (top + bottom) / 2)
             for name, ((left, top, right, bottom), _) in painted.items()}
    where["top row"] = (0.5, 0.012)
    where["above the top edge"] = (0.5, -0.03)
    return {name: (uv, grey(colour_at(painted, *uv)) if greyscale else colour_at(painted, *uv))
            for name, uv in where.items()}


def spot_pixel(width, height, u, v):
    """Client-area pixel of (u, v) on the square: the unit square at z = -5
    seen with a 45-degree vertical field of view fills
    height / (2 * 5 * tan 22.5) pixels."""
    half = (height / 2) / (5 * math.tan(math.radians(22.5)))
    return int(width / 2 + (2 * u - 1) * half), int(height / 2 + (2 * v - 1) * half)


def make_picture(folder, width=256, height=256, scheme=0, greyscale=False):
    os.makedirs(os.path.join(folder.path, "data", "texture"), exist_ok=True)
    args = (["--grey"] if greyscale else []) + [folder.file(PICTURE), width, height, scheme]
    run_tool("quadsample", *args)


def mismatches(image, width, height, expected, tolerance=10):
    """The spots whose pixel is not the expected colour, with what was seen."""
    wrong = {}
    for name, ((u, v), colour) in expected.items():
        seen = image.pixel(*spot_pixel(width, height, u, v))
        if not close_to(colour, tolerance)(seen):
            wrong[name] = (seen, colour)
    return wrong


def wait_picture(x, win, colours, width=640, height=480, tolerance=10):
    """Polls screenshots of the window until every spot shows its colour;
    returns the last mismatches ({} on success). win is the window's X id, or a
    function that looks the window up anew on each poll (None while there is
    none). A screenshot that cannot be taken (the window went away meanwhile)
    counts as a mismatch, and the next poll tries again."""
    find = win if callable(win) else (lambda: win)
    last = {}

    def look():
        last.clear()
        target = find()
        if target is None:
            last["window"] = "none found"
            return False
        try:
            image = x.screenshot(target)
        except RuntimeError as e:
            last["screenshot"] = str(e).strip()
            return False
        last.update(mismatches(image, width, height, colours, tolerance))
        return not last
    try:
        x._until(look, 20, "the picture")
    except AssertionError:
        pass
    return last


def start(x, folder):
    return x.run([bin_path("winquad")], cwd=folder.path)


class WinquadTestCase(ProgramTestCase):
    """Each test on an X server of its own (screen: size and depth) with a
    work folder for winquad's files."""
    screen = "1280x1024x24"

    def setUp(self):
        self.x = XServer(screen=self.screen)
        self.x.start()
        self.addCleanup(self.x.stop)
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)

    def run_winquad(self):
        self.prog = start(self.x, self.folder)
        return self.prog

    def ends_with_zero(self):
        self.assertEqual(self.prog.wait(), 0)
        self.assertNoSanitizerReport(self.prog)
        self.assertEqual(self.prog.stderr, "")


def _xlib():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSetScreenSaver.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * 4
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


class XConnection:
    """A connection of the test's own to the X server, through libX11 (close
    it before the server stops, or libX11 ends the process)."""

    def __init__(self, display):
        self.x11 = _xlib()
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class ScreenSaver(XConnection):
    """The X server's own screen saver: its timeout can be set and whether it
    is on can be read (libXss)."""

    class _Info(ctypes.Structure):
        _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                    ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong), ("event_mask", ctypes.c_ulong)]

    ON = 1

    def __init__(self, display):
        super().__init__(display)
        self._xss = ctypes.CDLL("libXss.so.1")
        self._xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(self._Info)]

    def set_timeout(self, seconds):
        self.x11.XSetScreenSaver(self.display, seconds, 0, 1, 1)
        self.x11.XSync(self.display, 0)

    def state(self):
        """(on, milliseconds since the last input)."""
        info = self._Info()
        self._xss.XScreenSaverQueryInfo(self.display, self.root, ctypes.byref(info))
        return info.state == self.ON, info.idle


class DisplayModes(XConnection):
    """Xvfb's screen as RandR shows it: one output, one CRTC. A mode can be
    added to the output, and the CRTC's current size read, so a program's
    display-mode switch can be watched."""

    class _Mode(ctypes.Structure):
        _fields_ = [("id", ctypes.c_ulong), ("width", ctypes.c_uint), ("height", ctypes.c_uint),
                    ("dot_clock", ctypes.c_ulong), ("h_sync_start", ctypes.c_uint), ("h_sync_end", ctypes.c_uint),
                    ("h_total", ctypes.c_uint), ("h_skew", ctypes.c_uint), ("v_sync_start", ctypes.c_uint),
                    ("v_sync_end", ctypes.c_uint), ("v_total", ctypes.c_uint), ("name", ctypes.c_char_p),
                    ("name_length", ctypes.c_uint), ("flags", ctypes.c_ulong)]

    class _Resources(ctypes.Structure):
        _fields_ = [("timestamp", ctypes.c_ulong), ("config_timestamp", ctypes.c_ulong),
                    ("ncrtc", ctypes.c_int), ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
                    ("noutput", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong)),
                    ("nmode", ctypes.c_int), ("modes", ctypes.c_void_p)]

    class _Crtc(ctypes.Structure):
        _fields_ = [("timestamp", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                    ("width", ctypes.c_uint), ("height", ctypes.c_uint), ("mode", ctypes.c_ulong)]

    def __init__(self, display):
        super().__init__(display)
        rr = self._rr = ctypes.CDLL("libXrandr.so.2")
        rr.XRRGetScreenResources.restype = ctypes.POINTER(self._Resources)
        rr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        rr.XRRFreeScreenResources.argtypes = [ctypes.c_void_p]
        rr.XRRCreateMode.restype = ctypes.c_ulong
        rr.XRRCreateMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(self._Mode)]
        rr.XRRAddOutputMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        rr.XRRGetCrtcInfo.restype = ctypes.POINTER(self._Crtc)
        rr.XRRGetCrtcInfo.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
        rr.XRRFreeCrtcInfo.argtypes = [ctypes.c_void_p]

    def _resources(self):
        return self._rr.XRRGetScreenResources(self.display, self.root)

    def add_mode(self, width, height):
        """Adds width x height at 60 Hz to the output's modes."""
        name = f"{width}x{height}".encode()
        h_total, v_total = width + 160, height + 45
        mode = self._Mode(0, width, height, h_total * v_total * 60, width + 16, width + 112, h_total, 0,
                          height + 10, height + 12, v_total, name, len(name), 0)
        mode_id = self._rr.XRRCreateMode(self.display, self.root, ctypes.byref(mode))
        res = self._resources()
        self._rr.XRRAddOutputMode(self.display, res.contents.outputs[0], mode_id)
        self._rr.XRRFreeScreenResources(res)
        self.x11.XSync(self.display, 0)

    def current(self):
        """(width, height) of the mode the screen's CRTC shows now."""
        res = self._resources()
        crtc = self._rr.XRRGetCrtcInfo(self.display, res, res.contents.crtcs[0])
        size = (crtc.contents.width, crtc.contents.height)
        self._rr.XRRFreeCrtcInfo(crtc)
        self._rr.XRRFreeScreenResources(res)
        return size
