"""zenivo on desktops as users have them: a Wayland session served through
XWayland (weston's headless backend) whatever GDK_BACKEND says, a HiDPI
screen (GDK_SCALE=2), an X server that resets when its last client leaves,
quick O and P presses, and message boxes: one that opens with nothing
selected, and one that cannot be made at all (zenivo_noboxes)."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from xharness import TIMEOUT_SCALE, Program, ProgramTestCase, XServer, bin_path
from zenivo_common import MAIN, STATUS, ViewerTestCase, make_skybox, status
from xharness import WorkFolder


def sky(p):
    """The sample's sky above the horizon: blue over red and green."""
    return p[2] > p[0] + 40 and p[2] > p[1]


def ground(p):
    """The sample's ground below it: green over red and blue."""
    return p[1] > p[0] and p[1] > p[2]


class Desktop(ViewerTestCase):
    """One Xvfb with openbox, as every viewer test has it."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = WorkFolder()
        make_skybox(cls.folder.path, "Sample")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()
        super().tearDownClass()

    def test_scaled_screen_sky_fills_all_four_quadrants(self):
        prog = self.x.run([bin_path("zenivo")], cwd=self.folder.path, env={"GDK_SCALE": "2"})
        self.addCleanup(prog.stop)
        win = self.x.find_window(MAIN)
        s = status(self.x.wait_window_name(win, STATUS.pattern))
        self.assertEqual(s[2:5], (90, 0, 65))
        # The window keeps its logical size: twice as many device pixels.
        self.x._until(lambda: self.x.geometry(win)[2] >= 2 * 600, 10, "the scaled window")
        img = self.x.wait_drawn(win)
        w, h = img.width, img.height
        for x, y, kind, name in ((w // 4, h // 4, sky, "top left"), (3 * w // 4, h // 4, sky, "top right"),
                                 (w // 4, 3 * h // 4, ground, "bottom left"),
                                 (3 * w // 4, 3 * h // 4, ground, "bottom right")):
            self.assertTrue(kind(img.pixel(x, y)), f"{name} quadrant shows {img.pixel(x, y)} at {x},{y}")
        # The horizon, a dark line, in the middle of the device pixels.
        column = [img.pixel(w // 8, y) for y in range(h)]
        dark = [y for y, p in enumerate(column) if max(p) < 60]
        self.assertTrue(dark and abs(sum(dark) / len(dark) - h / 2) < h / 20, f"horizon rows {dark[:5]}...")
        self.assertEqual(self.x.close_and_wait(win, prog), 0)
        self.assertNoSanitizerReport(prog)

    def test_quick_grow_and_shrink_presses_end_exact(self):
        prog, win = self.start(self.folder.path)
        start = self.outer(win)
        # Each press moves the window 4 pixels left and up and makes it 8
        # larger (P) or smaller (O); presses far quicker than the window
        # manager applies them.
        for keys, delay, step in ((["p"] * 10, 5, 4), (["o"] * 20, 15, -4), (["p"] * 10, 5, 4)):
            before = self.outer(win)
            n = len(keys) * step
            expected = (before[0] - n, before[1] - n, before[2] + 2 * n, before[3] + 2 * n)
            self.x.key(win, *keys, delay_ms=delay)
            try:
                self.x._until(lambda: self.outer(win) == expected, 5, f"bounds {expected}")
            except AssertionError:
                self.fail(f"{len(keys)} x {keys[0]} {delay} ms apart: {before} -> {self.outer(win)}, "
                          f"not {expected}")
            time.sleep(0.3)  # and it stays there
            self.assertEqual(self.outer(win), expected)
        self.assertEqual(self.outer(win), start)
        self.assertEqual(self.x.close_and_wait(win, prog), 0)

    def test_about_box_opens_with_nothing_selected(self):
        prog, win = self.start(self.folder.path)
        self.x.key(win, "i")
        box = self.find_box(r"^Zenivo v1\.01$")
        self.x.wait_drawn(box)
        time.sleep(0.5 * TIMEOUT_SCALE)  # a selection made after it opens would be there now
        self.assertIsNone(self.x.selection("PRIMARY", timeout=2), "text selected in a box just opened")
        # No selection highlight: a box is grey, white and black.
        img = self.x.screenshot(box)
        blue = [(x, y) for y in range(0, img.height, 2) for x in range(0, img.width, 2)
                if (lambda p: p[2] > p[0] + 60)(img.pixel(x, y))]
        self.assertEqual(blue, [], "the box shows a selection highlight")
        # Still selectable: a triple click selects all of it.
        text = self.box_text(box)
        self.assertTrue(text.startswith("OpenGL 3D-Scenario Viewer\n\nReads skymap images"), text)
        self.x.key(box, "Return")
        self.wait_gone(box)
        self.assertEqual(self.x.close_and_wait(win, prog), 0)


class BoxesThatCannotBeMade(ViewerTestCase):
    """zenivo_noboxes is the viewer on a desktop where no box can be made:
    caption and text go to standard error, the box counts as answered by
    its default button (OK), and the exit codes are those of that answer."""

    def run_noboxes(self, folder):
        prog = self.x.run([bin_path("zenivo_noboxes")], cwd=folder)
        self.addCleanup(prog.stop)
        return prog

    def test_missing_folder_says_so_on_stderr_and_ends_with_one(self):
        with WorkFolder() as folder:
            prog = self.run_noboxes(folder.path)
            self.assertEqual(prog.wait(), 1)
            self.assertIn("Zenivo v1.01: Sorry, can not find subdirectory 'Skyboxes'.", prog.err_lines)
            self.assertNoSanitizerReport(prog)

    def test_empty_folder_ends_with_two(self):
        with WorkFolder() as folder:
            os.makedirs(folder.file("Skyboxes"))
            prog = self.run_noboxes(folder.path)
            self.assertEqual(prog.wait(), 2)
            self.assertTrue(any(line.startswith("Zenivo v1.01: ") for line in prog.err_lines), prog.stderr)

    def test_missing_face_goes_on_as_after_ok(self):
        with WorkFolder() as folder:
            faces = make_skybox(folder.path, "Holey")
            os.remove(faces[3])
            prog = self.run_noboxes(folder.path)
            win = self.x.find_window(MAIN)
            s = status(self.x.wait_window_name(win, STATUS.pattern))
            self.assertEqual(s[0], "Holey")
            self.assertIn('Zenivo: error at loading skybox picture "Skyboxes/Holey_Top"', prog.err_lines)
            self.assertIn("of type BMP, JPG or TGA.", prog.err_lines)
            # The About box, too, is text on stderr; the viewer goes on.
            self.x.key(win, "i")
            self.x._until(lambda: any(line.startswith("Zenivo v1.01: OpenGL 3D-Scenario Viewer")
                                      for line in prog.err_lines), 10, "the About text on stderr")
            self.assertTrue(prog.running())
            self.assertEqual(self.x.close_and_wait(win, prog), 0)
            self.assertNoSanitizerReport(prog)


class ResettingServer(ProgramTestCase):
    """An Xvfb started without -noreset, as a user may start one, resets
    whenever its last client leaves, and refuses connections meanwhile.
    The viewer must not lose that race against itself (its display check
    closing just as the toolkit connects) nor against other programs."""

    def start_server(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(write_fd,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as r:
            number = r.readline().strip()
        self.addCleanup(lambda: (xvfb.terminate(), xvfb.wait()))
        env = dict(os.environ, DISPLAY=":" + number, LIBGL_ALWAYS_SOFTWARE="1", NO_AT_BRIDGE="1")
        env.pop("WAYLAND_DISPLAY", None)
        return xvfb, env

    def launch(self, env, folder):
        return Program([bin_path("zenivo")], folder, env)

    def check_running(self, progs, wait):
        time.sleep(wait)
        for prog in progs:
            code = prog.proc.poll()
            self.assertIsNone(code, f"the viewer ended at start-up with {code}:\n{prog.stderr}")
            prog.stop()

    def test_starts_on_fresh_resetting_servers(self):
        with WorkFolder() as folder:
            make_skybox(folder.path, "Sample", size=16)
            # Alone on a fresh server: nothing else holds it up.
            for _ in range(16):
                xvfb, env = self.start_server()
                self.check_running([self.launch(env, folder.path)], 1.0)
                xvfb.terminate()
                xvfb.wait()
            # Three at a time, started and ended together, so each batch
            # starts as the server resets behind the last one.
            xvfb, env = self.start_server()
            for _ in range(8):
                self.check_running([self.launch(env, folder.path) for _ in range(3)], 1.0)

    def test_without_a_display_it_says_so_and_ends_with_one(self):
        env = dict(os.environ, DISPLAY=":" + str(self._free_display()))
        env.pop("WAYLAND_DISPLAY", None)
        res = subprocess.run([bin_path("zenivo")], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(res.returncode, 1)
        self.assertRegex(res.stderr, r'zenivo: cannot open display ":\d+"')

    @staticmethod
    def _free_display():
        n = 900
        while os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            n += 1
        return n


class WaylandSession(ProgramTestCase):
    """weston's headless backend with XWayland: a Wayland session whose X
    display is XWayland, with its own runtime folder and socket."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("weston") is None or shutil.which("Xwayland") is None:
            raise unittest.SkipTest("weston and xwayland are not installed (scripts/install-deps)")
        # XWayland listens there; weston gives up without the folder.
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)
        cls.runtime = tempfile.mkdtemp(prefix="e2e-wayland-")
        os.chmod(cls.runtime, 0o700)
        cls.socket = f"zenivo-e2e-{os.getpid()}"
        cls.log = os.path.join(cls.runtime, "weston.log")
        env = dict(os.environ, XDG_RUNTIME_DIR=cls.runtime)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"):
            env.pop(name, None)
        cls.weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--xwayland", f"--socket={cls.socket}",
             "--width=1280", "--height=1024", f"--log={cls.log}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 20 * TIMEOUT_SCALE
        cls.display = None
        while cls.display is None:
            if os.path.exists(cls.log):
                with open(cls.log, errors="replace") as log:
                    m = re.search(r"xserver listening on display (:\d+)", log.read())
                if m:
                    cls.display = m.group(1)
                    break
            if cls.weston.poll() is not None or time.monotonic() > deadline:
                cls.tearDownClass()
                raise AssertionError("weston did not start XWayland:\n"
                                     + (open(cls.log, errors="replace").read() if os.path.exists(cls.log) else ""))
            time.sleep(0.1)
        cls.env = dict(os.environ, XDG_RUNTIME_DIR=cls.runtime, WAYLAND_DISPLAY=cls.socket, DISPLAY=cls.display,
                       LIBGL_ALWAYS_SOFTWARE="1", NO_AT_BRIDGE="1")
        cls.env.pop("GDK_BACKEND", None)
        cls.folder = WorkFolder()
        make_skybox(cls.folder.path, "Sample")

    @classmethod
    def tearDownClass(cls):
        if cls.weston.poll() is None:
            cls.weston.terminate()
            try:
                cls.weston.wait(timeout=10)
            except subprocess.TimeoutExpired:
                cls.weston.kill()
                cls.weston.wait()
        if hasattr(cls, "folder"):
            cls.folder.cleanup()
        shutil.rmtree(cls.runtime, ignore_errors=True)

    def x(self, *args):
        return subprocess.run(args, env=self.env, capture_output=True, timeout=30).stdout

    def window_of(self, prog):
        """The viewer's visible window once its caption shows the first frame."""
        deadline = time.monotonic() + 30 * TIMEOUT_SCALE
        while time.monotonic() < deadline:
            self.assertIsNone(prog.proc.poll(), f"zenivo ended ({prog.proc.poll()}):\n{prog.stderr}")
            for win in self.x("xdotool", "search", "--onlyvisible", "--name", MAIN).split():
                if status(self.x("xdotool", "getwindowname", win).decode("utf-8", "replace").rstrip("\n")):
                    return win.decode()
            time.sleep(0.1)
        self.fail(f"no viewer window on {self.display}:\n{prog.stderr}")

    def screenshot(self, win):
        from xharness import Image
        return Image.from_ppm(self.x("import", "-window", win, "-depth", "8", "ppm:-"))

    def test_sample_shown_whatever_gdk_backend_says(self):
        for backend in (None, "wayland", "x11"):
            with self.subTest(GDK_BACKEND=backend):
                env = dict(self.env)
                if backend:
                    env["GDK_BACKEND"] = backend
                prog = Program([bin_path("zenivo")], self.folder.path, env)
                self.addCleanup(prog.stop)
                win = self.window_of(prog)
                # The sample drawn: sky above the horizon, ground below.
                deadline = time.monotonic() + 20 * TIMEOUT_SCALE
                while True:
                    img = self.screenshot(win)
                    w, h = img.width, img.height
                    points = [img.pixel(w // 4, h // 4), img.pixel(3 * w // 4, h // 4),
                              img.pixel(w // 4, 3 * h // 4), img.pixel(3 * w // 4, 3 * h // 4)]
                    if all(map(sky, points[:2])) and all(map(ground, points[2:])):
                        break
                    self.assertLess(time.monotonic(), deadline, f"the sample is not drawn: {points}")
                    time.sleep(0.2)
                self.assertTrue(prog.running(), prog.stderr)
                self.assertNotIn("assert", prog.stderr)
                prog.proc.terminate()
                prog.wait()
                self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    unittest.main()
