"""Drives the collection's programs the way a user does: a real X server
(Xvfb with openbox), real key presses and pointer moves (xdotool), pixels read
back from screenshots (ImageMagick's import), real exit codes and output.

Only the standard library is used. Typical use:

    with XServer() as x:
        prog = x.run([bin_path("woodbox")], cwd=folder)
        win = x.find_window("woodbox")
        x.key(win, "1")
        prog.wait_line(r"theta")
        img = x.screenshot(win)
        assert img.pixel(10, 10) == (255, 255, 255)
"""

import ctypes
import ctypes.util
import math
import os
import queue
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

SOURCE_DIR = os.environ.get(
    "SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BIN_DIR = os.path.abspath(os.environ.get("BIN_DIR", os.path.join(SOURCE_DIR, "build", "release", "bin")))

# Waits end as soon as what they wait for happens; their limits only matter
# when it does not. A loaded machine (a sanitizer build, parallel tests, two
# cores) can be several times slower than a developer's, so every limit is
# stretched by this factor.
TIMEOUT_SCALE = float(os.environ.get("E2E_TIMEOUT_SCALE", "3"))

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "ERROR: UndefinedBehaviorSanitizer")


def bin_path(name):
    """Path of a program or tool built by CMake."""
    return os.path.join(BIN_DIR, name)


def run_tool(name, *args, cwd=None, timeout=120):
    """Runs one of our own tools to completion; raises when it fails."""
    res = subprocess.run([bin_path(name), *map(str, args)], cwd=cwd, timeout=timeout,
                         capture_output=True, text=True)
    if res.returncode != 0:
        raise RuntimeError(f"{name} {' '.join(map(str, args))} failed ({res.returncode}):\n{res.stderr}")
    return res.stdout


class WorkFolder:
    """A temporary folder that holds a program's files; removed afterwards."""

    def __init__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="e2e-")
        self.path = self._tmp.name

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        path = self.file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def cleanup(self):
        self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()


class Image:
    """A screenshot: width, height and rows of (r, g, b)."""

    def __init__(self, width, height, data):
        self.width, self.height, self._data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self._data[i:i + 3])

    @staticmethod
    def from_ppm(blob):
        # P6 header: magic, width, height, maxval, separated by whitespace.
        fields, pos = [], 0
        while len(fields) < 4:
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos) + 1
                continue
            end = pos
            while not blob[end:end + 1].isspace():
                end += 1
            fields.append(blob[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise ValueError("not an 8-bit P6 picture")
        w, h = int(fields[1]), int(fields[2])
        return Image(w, h, blob[pos + 1:pos + 1 + w * h * 3])


class Program:
    """A running program; its standard output and error are collected by lines."""

    def __init__(self, args, cwd, env):
        self.args = args
        self.proc = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []           # standard output, every line so far
        self.times = []           # time.monotonic() when each of those lines arrived
        self.err_lines = []       # standard error
        self._new = queue.Queue()
        self._readers = [
            threading.Thread(target=self._pump, args=(self.proc.stdout, self.lines, True), daemon=True),
            threading.Thread(target=self._pump, args=(self.proc.stderr, self.err_lines, False), daemon=True),
        ]
        for t in self._readers:
            t.start()
        self._seen = 0

    def _pump(self, stream, into, notify):
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            if notify:
                self.times.append(time.monotonic())
            into.append(line)
            if notify:
                self._new.put(line)
        if notify:
            self._new.put(None)

    def wait_line(self, pattern, timeout=20):
        """Waits for the next output line (after those already waited for)
        that matches the regular expression; returns it."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout * TIMEOUT_SCALE
        while True:
            while self._seen < len(self.lines):
                line = self.lines[self._seen]
                self._seen += 1
                if rx.search(line):
                    return line
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line matching {pattern!r} within {timeout}s; output:\n"
                                     + "\n".join(self.lines[-30:]) + "\nstderr:\n" + self.stderr)
            try:
                if self._new.get(timeout=min(left, 0.2)) is None and self._seen >= len(self.lines):
                    if self.proc.poll() is not None:
                        raise AssertionError(f"program ended ({self.proc.returncode}) before a line "
                                             f"matching {pattern!r}; stderr:\n{self.stderr}")
            except queue.Empty:
                pass

    def skip_output(self):
        """Marks every line so far as seen."""
        self._seen = len(self.lines)

    @property
    def stderr(self):
        return "\n".join(self.err_lines)

    def wait(self, timeout=20):
        """Waits for the program to end; returns its exit status."""
        rc = self.proc.wait(timeout=timeout * TIMEOUT_SCALE)
        self._close_pipes()
        return rc

    def _close_pipes(self):
        for t in self._readers:
            t.join(timeout=5)
        for stream in (self.proc.stdout, self.proc.stderr):
            if not stream.closed and not any(t.is_alive() for t in self._readers):
                stream.close()

    def running(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._close_pipes()

    def sanitizer_report(self):
        """The first sanitizer line on standard error, or None."""
        for line in self.err_lines:
            if any(mark in line for mark in SANITIZER_MARKS):
                return line
        return None


class XServer:
    """An Xvfb server of our own, with openbox managing its windows."""

    def __init__(self, screen="1280x1024x24", window_manager=True, server_args=()):
        self.screen = screen
        self.window_manager = window_manager
        self.server_args = tuple(server_args)  # more Xvfb options, e.g. ("-extension", "GLX")
        self.programs = []
        self._xvfb = self._wm = None

    # -- life -------------------------------------------------------------
    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        if shutil.which("Xvfb") is None:
            raise RuntimeError("Xvfb is not installed (scripts/install-deps installs it)")
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen,
             "-nolisten", "tcp", "-noreset", *self.server_args],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as r:
            number = r.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
        self.env.setdefault("NO_AT_BRIDGE", "1")
        if self.window_manager:
            self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self._x(
                "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False), 10, "openbox to start")

    def stop(self):
        for p in self.programs:
            p.stop()
        for proc in (self._wm, self._xvfb):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()

    # -- programs ---------------------------------------------------------
    def run(self, args, cwd=None, env=None):
        """Starts a program on this display."""
        full_env = dict(self.env, **(env or {}))
        prog = Program(args, cwd, full_env)
        self.programs.append(prog)
        return prog

    def _x(self, *args, check=True, binary=False):
        res = subprocess.run(args, env=self.env, capture_output=True, timeout=30)
        if check and res.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed: {res.stderr.decode(errors='replace')}")
        return res.stdout if binary else res.stdout.decode("utf-8", "replace")

    @staticmethod
    def _until(predicate, timeout, what):
        deadline = time.monotonic() + timeout * TIMEOUT_SCALE
        while True:
            result = predicate()
            if result:
                return result
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.05)

    # -- windows ----------------------------------------------------------
    def find_window(self, name_regex, timeout=20):
        """The first visible window whose title matches; returns its X id."""
        def look():
            out = self._x("xdotool", "search", "--onlyvisible", "--name", name_regex, check=False)
            ids = [int(w) for w in out.split()]
            return ids[0] if ids else None
        return self._until(look, timeout, f"a window named {name_regex!r}")

    def wait_no_window(self, name_regex, timeout=20):
        """Waits until no visible window's title matches (say, after a program ended)."""
        self._until(lambda: not self._x("xdotool", "search", "--onlyvisible", "--name", name_regex,
                                        check=False).split(), timeout, f"no window named {name_regex!r}")

    def window_name(self, win):
        return self._x("xdotool", "getwindowname", str(win)).rstrip("\n")

    def wait_window_name(self, win, pattern, timeout=20):
        rx = re.compile(pattern)
        return self._until(lambda: (lambda n: n if rx.search(n) else None)(self.window_name(win)),
                           timeout, f"window title matching {pattern!r}")

    def geometry(self, win):
        """(x, y, width, height) of a window's inside, in root coordinates."""
        out = self._x("xwininfo", "-id", str(win))
        val = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return (val("Absolute upper-left X"), val("Absolute upper-left Y"), val("Width"), val("Height"))

    def tree(self):
        """Every window as (id, name, x, y, width, height), root coordinates."""
        out = self._x("xwininfo", "-root", "-tree")
        rows = []
        for m in re.finditer(r'^\s+(0x[0-9a-f]+) (?:"((?:[^"\\]|\\.)*)"|\(has no name\)).*?'
                             r'(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$', out, re.M):
            rows.append((int(m.group(1), 16), m.group(2), int(m.group(5)), int(m.group(6)),
                         int(m.group(3)), int(m.group(4))))
        return rows

    def resize(self, win, width, height):
        """Asks for a new inside size of a top-level window and waits until it has it."""
        self._x("xdotool", "windowsize", "--sync", str(win), str(width), str(height), check=False)
        self._until(lambda: self.geometry(win)[2:] == (width, height), 10, f"window size {width}x{height}")

    def live_tree(self, attempts=50):
        """tree(), tried again when a window goes away while xwininfo walks it."""
        for attempt in range(attempts):
            try:
                return self.tree()
            except RuntimeError:
                if attempt == attempts - 1:
                    raise
                time.sleep(0.02)

    def find_named(self, name, timeout=20):
        """The first window of `xwininfo -root -tree` named exactly name, as a
        tree row (id, name, x, y, width, height). SDL's message boxes are found
        this way; `xdotool search` misses them."""
        return self._until(lambda: next((r for r in self.live_tree() if r[1] == name), None),
                           timeout, f"a window named exactly {name!r}")

    def wait_no_window_named(self, name, timeout=20):
        self._until(lambda: all(r[1] != name for r in self.live_tree()), timeout, f"no window named {name!r}")

    def answer_box(self, caption, key, timeout=20):
        """Finds a message box by its caption, focuses it and presses key;
        returns the box's tree row once the box is gone. In SDL's boxes Return
        presses the button marked as the Return default, Escape the one marked
        for Escape. A key that comes before the box takes input is lost, so it
        is pressed again while that box stays."""
        box = self.find_named(caption, timeout)
        deadline = time.monotonic() + timeout
        while True:
            # The box may have gone by itself meanwhile: never press the key
            # into whatever window has the focus then.
            if all(r[:2] != box[:2] for r in self.live_tree()):
                return box
            self.key(box[0], key)
            try:
                self._until(lambda: all(r[:2] != box[:2] for r in self.live_tree()), 1.5, "the box to go")
                return box
            except AssertionError:
                if time.monotonic() > deadline:
                    raise AssertionError(f"the box {caption!r} did not take {key}")

    def net_wm_state(self, win):
        """The window manager's state atoms of a window (_NET_WM_STATE_FULLSCREEN...)."""
        out = self._x("xprop", "-id", str(win), "_NET_WM_STATE")
        return set(re.findall(r"_NET_WM_STATE_\w+", out.split("=", 1)[1] if "=" in out else ""))

    def activate(self, win):
        self._x("xdotool", "windowactivate", "--sync", str(win), check=False)
        self._x("xdotool", "windowfocus", "--sync", str(win), check=False)

    # -- input ------------------------------------------------------------
    def key(self, win, *keys, delay_ms=30):
        """Presses and releases each key (xdotool key names) with the window focused."""
        self.activate(win)
        self._x("xdotool", "key", "--delay", str(delay_ms), *keys)

    def close(self, win):
        """Asks the window to close, as its close button does (openbox's Alt+F4)."""
        self.key(win, "alt+F4")

    def close_and_wait(self, win, prog, timeout=60):
        """Closes the program's window and waits for the program to end;
        returns its exit status. Under load an Alt+F4 is now and then lost
        on its way through openbox, so it is sent again while the program
        runs."""
        deadline = time.monotonic() + timeout
        while True:
            self.close(win)
            try:
                return prog.wait(timeout=3)
            except subprocess.TimeoutExpired:
                if time.monotonic() > deadline:
                    raise AssertionError(f"{prog.args[0]} still runs {timeout}s after closing its window")

    def type(self, win, text):
        self.activate(win)
        self._x("xdotool", "type", "--delay", "30", text)

    def key_down(self, win, key):
        self.activate(win)
        self._x("xdotool", "keydown", key)

    def key_up(self, key):
        self._x("xdotool", "keyup", key)

    def move(self, x, y):
        """Moves the pointer to root coordinates."""
        # --sync waits for the pointer to move, so it would hang when the
        # pointer is there already.
        where = self._x("xdotool", "getmouselocation", check=False)
        if re.match(rf"x:{x} y:{y} ", where):
            return
        self._x("xdotool", "mousemove", "--sync", str(x), str(y))

    def move_in(self, win, x, y):
        """Moves the pointer to a point inside a window."""
        gx, gy, _, _ = self.geometry(win)
        self.move(gx + x, gy + y)

    def click(self, button=1, repeat=1):
        self._x("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button))

    def button_down(self, button=1):
        self._x("xdotool", "mousedown", str(button))

    def button_up(self, button=1):
        self._x("xdotool", "mouseup", str(button))

    def drag(self, win, points, button=1, step_pause=0.1):
        """Presses at the first point inside the window, moves through the
        others and releases at the last."""
        gx, gy, _, _ = self.geometry(win)
        self.move(gx + points[0][0], gy + points[0][1])
        time.sleep(step_pause)
        self.button_down(button)
        for x, y in points[1:]:
            time.sleep(step_pause)
            self.move(gx + x, gy + y)
        time.sleep(step_pause)
        self.button_up(button)

    def selection(self, name="PRIMARY", timeout=5):
        """The text of an X selection (PRIMARY holds what is selected, for
        example a dialog's selectable label once it has the focus), or None."""
        return _selection_text(self.display, name, timeout)

    # -- pixels -----------------------------------------------------------
    def screenshot(self, win=None):
        """The window's (or the whole screen's) current contents."""
        target = "root" if win is None else str(win)
        # A window being mapped again (full screen, a new size) cannot be read
        # for a moment; try again briefly before giving up.
        for attempt in range(20):
            try:
                return Image.from_ppm(self._x("import", "-window", target, "-depth", "8", "ppm:-", binary=True))
            except RuntimeError:
                if attempt == 19:
                    raise
                time.sleep(0.1)

    def save_screenshot(self, path, win=None):
        target = "root" if win is None else str(win)
        self._x("import", "-window", target, path)

    def wait_screenshot(self, win, predicate, timeout=20):
        """Polls screenshots of the window until predicate(image) holds; returns that image."""
        return self._until(lambda: (lambda img: img if predicate(img) else None)(self.screenshot(win)),
                           timeout, "a screenshot as expected")

    def wait_drawn(self, win, timeout=10):
        """Polls screenshots until the window shows more than one colour and
        two in a row are the same (drawn and settled); returns the last."""
        last = [None]

        def settled():
            shot = self.screenshot(win)
            previous, last[0] = last[0], shot
            if previous is None or previous._data != shot._data:
                return None
            return shot if len(set(shot._data[i:i + 3] for i in range(0, len(shot._data), 3))) > 1 else None
        return self._until(settled, timeout, "a drawn window")

    def wait_pixel(self, win, x, y, predicate, timeout=20):
        """Polls screenshots until the pixel satisfies predicate; returns it."""
        last = []

        def look():
            p = self.screenshot(win).pixel(x, y)
            last[:] = [p]
            return p if predicate(p) else None
        try:
            return self._until(look, timeout, f"pixel ({x}, {y})")
        except AssertionError:
            raise AssertionError(f"pixel ({x}, {y}) is {last[0] if last else '?'} after {timeout}s")


def _selection_text(display, selection, timeout):
    """The text an X selection's owner hands over (UTF8_STRING), or None
    when nobody owns it; talks to libX11 through ctypes."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        win = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0)
        sel = x11.XInternAtom(dpy, selection.encode(), 0)
        utf8 = x11.XInternAtom(dpy, b"UTF8_STRING", 0)
        prop = x11.XInternAtom(dpy, b"XHARNESS_SELECTION", 0)
        x11.XConvertSelection(dpy, sel, utf8, prop, win, 0)
        event = (ctypes.c_long * 24)()
        deadline = time.monotonic() + timeout
        while True:
            if x11.XPending(dpy):
                x11.XNextEvent(dpy, event)
                if event[0] & 0xFFFFFFFF == 31:  # SelectionNotify
                    break
            elif time.monotonic() > deadline:
                return None
            else:
                time.sleep(0.02)
        if event[7] == 0:  # property None: nobody owns the selection
            return None
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        nitems, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        x11.XGetWindowProperty(dpy, win, prop, 0, 1 << 22, 1, 0, ctypes.byref(actual_type), ctypes.byref(actual_format),
                               ctypes.byref(nitems), ctypes.byref(after), ctypes.byref(data))
        text = ctypes.string_at(data, nitems.value).decode("utf-8", "replace") if data else ""
        if data:
            x11.XFree(data)
        return text
    finally:
        x11.XCloseDisplay(dpy)


def close_to(expected, tolerance=0):
    """A pixel predicate: every channel within tolerance of expected."""
    return lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, expected))


class ProgramTestCase(unittest.TestCase):
    """Base for end-to-end tests: fails a test whose programs printed a
    sanitizer report."""

    def assertNoSanitizerReport(self, prog):
        report = prog.sanitizer_report()
        self.assertIsNone(report, f"sanitizer report from {prog.args[0]}:\n{prog.stderr}")


class SharedServerTestCase(ProgramTestCase):
    """One X server for all tests of a class (self.x): starting one costs
    more than most tests."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()
        cls.x.start()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()


# -- where fixed-function OpenGL puts a point ---------------------------------
# 4 x 4 matrices as lists of rows, built like the GL and GLU calls of the same
# names, so a test can tell which pixel shows a given point of its scene.

def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def gl_identity():
    return [[float(i == j) for j in range(4)] for i in range(4)]


def gl_perspective(fovy, aspect, near, far):
    f = 1 / math.tan(math.radians(fovy) / 2)
    return [[f / aspect, 0, 0, 0], [0, f, 0, 0],
            [0, 0, (far + near) / (near - far), 2 * far * near / (near - far)], [0, 0, -1, 0]]


def _unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]


def _cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def gl_look_at(eye, centre, up):
    f = _unit([c - e for c, e in zip(centre, eye)])
    s = _unit(_cross(f, up))
    u = _cross(s, f)
    rot = [s + [0], u + [0], [-c for c in f] + [0], [0, 0, 0, 1]]
    return mat_mul(rot, gl_translate(*[-e for e in eye]))


def gl_translate(x, y, z):
    m = gl_identity()
    m[0][3], m[1][3], m[2][3] = x, y, z
    return m


def gl_rotate(angle, x, y, z):
    x, y, z = _unit([x, y, z])
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    return [[x * x * (1 - c) + c, x * y * (1 - c) - z * s, x * z * (1 - c) + y * s, 0],
            [y * x * (1 - c) + z * s, y * y * (1 - c) + c, y * z * (1 - c) - x * s, 0],
            [x * z * (1 - c) - y * s, y * z * (1 - c) + x * s, z * z * (1 - c) + c, 0],
            [0, 0, 0, 1]]


class GLView:
    """A projection and model-view matrix over a viewport of width x height
    (the whole window); maps object points to screenshot pixels."""

    def __init__(self, projection, modelview, width, height):
        self.projection, self.modelview = projection, modelview
        self.width, self.height = width, height

    def pixel(self, point):
        """(column, row) of the screenshot pixel that shows the point."""
        m = mat_mul(self.projection, self.modelview)
        clip = [sum(m[i][k] * c for k, c in enumerate(list(point) + [1])) for i in range(4)]
        x, y = clip[0] / clip[3], clip[1] / clip[3]
        return (int((x + 1) / 2 * self.width), int(self.height - (y + 1) / 2 * self.height))

    def eye_normal(self, normal):
        """A normal in eye coordinates (the model-view matrix holds rotations only)."""
        return [sum(self.modelview[i][k] * normal[k] for k in range(3)) for i in range(3)]


main = unittest.main
