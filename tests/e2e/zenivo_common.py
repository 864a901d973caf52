"""What the zenivo end-to-end tests share: sample skyboxes made by
skyboxgen, starting the viewer, reading its caption, telling faces apart by
their plate colours, and reading and answering its message boxes."""

import os
import re
import time

from xharness import TIMEOUT_SCALE, SharedServerTestCase, WorkFolder, bin_path, run_tool

# The plate colours skyboxgen gives faces 0 to 5 (back, front, floor,
# ceiling, left, right); a plate has a white band along its top and a black
# band along its left.
FACE_COLOURS = [(200, 40, 40), (40, 160, 40), (150, 100, 40), (60, 210, 220), (200, 200, 40),
                (160, 40, 160)]
LONG = ["_Back", "_Front", "_Base", "_Top", "_Left", "_Right"]
SHORT = ["_bk", "_ft", "_dn", "_up", "_lf", "_rt"]

MAIN = r"^Zenivo v1\.01 {10}"
STATUS = re.compile(r"^Zenivo v1\.01 {10}(.*?)   (\d+)   (-?\d+)°   (-?\d+)°   (-?\d+)°(?:   key=(\d+))?$")


def make_skybox(folder, name, scheme="long", size=128, exts=("jpg", "png", "bmp", "tga", "jpg", "png")):
    """Writes the six faces of a sample skybox into folder/Skyboxes."""
    skyboxes = os.path.join(folder, "Skyboxes")
    os.makedirs(skyboxes, exist_ok=True)
    run_tool("skyboxgen", skyboxes, name, scheme, size, *exts)
    suffixes = LONG if scheme == "long" else SHORT
    return [os.path.join(skyboxes, name + s + "." + e) for s, e in zip(suffixes, exts)]


def status(caption):
    """(name, width, heading, elevation, field of view, key or None) of a
    status caption, or None for any other caption."""
    m = STATUS.match(caption)
    if not m:
        return None
    key = int(m.group(6)) if m.group(6) else None
    return (m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5)), key)


def nearest_face(pixel):
    """The face whose plate colour is nearest to pixel."""
    return min(range(6), key=lambda i: sum(abs(a - b) for a, b in zip(pixel, FACE_COLOURS[i])))


def is_face(pixel, face, tolerance=30):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, FACE_COLOURS[face]))


def walk(img, x, y, dx, dy):
    """From (x, y), the pixel a few steps past where the plate's colour ends."""
    start = img.pixel(x, y)
    while 0 <= x + dx < img.width and 0 <= y + dy < img.height:
        x, y = x + dx, y + dy
        if sum(abs(a - b) for a, b in zip(img.pixel(x, y), start)) > 60:
            x2, y2 = x + 4 * dx, y + 4 * dy
            if 0 <= x2 < img.width and 0 <= y2 < img.height:
                return img.pixel(x2, y2)
            return img.pixel(x, y)
    return None


def white(p):
    return p is not None and min(p) > 200


def black(p):
    return p is not None and max(p) < 60


START_SIZE = (640, 480)  # the viewer's outer size at start


class ViewerTestCase(SharedServerTestCase):
    """One X server per test class; helpers to start the viewer in a folder."""

    def start(self, folder, env=None, expect_main=True, stop_at_end=True):
        prog = self.x.run([bin_path("zenivo")], cwd=folder, env=env)
        if stop_at_end:
            self.addCleanup(prog.stop)
        if not expect_main:
            return prog, None
        win = self.x.find_window(MAIN)
        self.first_caption = self.x.wait_window_name(win, STATUS.pattern)
        # The window takes its start size once the window manager's frame is
        # known, which may come after the first caption; views and pixels are
        # read at that size.
        self.x._until(lambda: self.outer(win)[2:] == START_SIZE, 10, f"the start size {START_SIZE}")
        return prog, win

    def frame_extents(self, win):
        """(left, right, top, bottom) of the window manager's frame."""
        out = self.x._x("xprop", "-id", str(win), "_NET_FRAME_EXTENTS")
        return tuple(int(v) for v in out.split("=")[1].split(","))

    def outer(self, win):
        """(left, top, width, height) of the window with its frame."""
        x, y, w, h = self.x.geometry(win)
        left, right, top, bottom = self.frame_extents(win)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def caption(self, win):
        return status(self.x.window_name(win))

    def wait_caption(self, win, predicate, timeout=20):
        """Waits for a status caption that satisfies predicate; returns it parsed."""
        deadline = time.monotonic() + timeout
        while True:
            s = self.caption(win)
            if s is not None and predicate(s):
                return s
            if time.monotonic() > deadline:
                self.fail(f"caption {self.x.window_name(win)!r} after {timeout}s")
            time.sleep(0.05)

    def centre(self, win):
        img = self.x.screenshot(win)
        return img, img.width // 2, img.height // 2

    def assert_face_upright(self, win, face):
        """The middle of the view shows face's plate, with its white band
        above and its black band to the left (upright and unmirrored)."""
        img, cx, cy = self.centre(win)
        self.assertTrue(is_face(img.pixel(cx, cy), face),
                        f"centre {img.pixel(cx, cy)} is not face {face} {FACE_COLOURS[face]}")
        row = cy + img.height // 10  # clear of the horizon line
        self.assertTrue(white(walk(img, cx, cy, 0, -1)), "no white band above the middle")
        self.assertTrue(black(walk(img, cx, row, -1, 0)), "no black band left of the middle")
        self.assertFalse(white(walk(img, cx, cy, 0, 1)), "white band below the middle: upside down")
        self.assertFalse(black(walk(img, cx, row, 1, 0)), "black band right of the middle: mirrored")

    # -- message boxes --------------------------------------------------
    def find_box(self, title, timeout=20):
        return self.x.find_window(title, timeout=timeout)

    def box_has_error_icon(self, box):
        """True when the box shows the red error icon (the rest of a box is
        grey, white and black)."""
        img = self.x.screenshot(box)
        return any(r > 150 and g < 90 and b < 90
                   for y in range(0, img.height, 2) for x in range(0, img.width, 2)
                   for r, g, b in [img.pixel(x, y)[:3]])

    def box_text(self, box):
        """The box's message. Nothing is selected when a box opens, so its
        text is selected whole by a triple click on its first line (as a
        user would) and read from PRIMARY; Tab would move the focus off OK."""
        _, _, width, _ = self.x.geometry(box)
        deadline = time.monotonic() + 10 * TIMEOUT_SCALE
        while time.monotonic() < deadline:
            self.x.move_in(box, width * 2 // 3, 18)
            self.x.click(1, 3)
            text = self.x.selection("PRIMARY", timeout=2)
            if text:
                return text
            time.sleep(0.2)
        self.fail("the message box's text could not be selected")

    def wait_gone(self, win, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            out = self.x._x("xdotool", "search", "--onlyvisible", "--name", ".", check=False)
            if str(win) not in out.split():
                return
            time.sleep(0.05)
        self.fail(f"window {win} still there")
