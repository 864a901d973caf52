"""woodbox's keys: the two printed lines after every key, the eye steps, the
angles kept in 0..360, and the redrawn picture."""

import subprocess

from xharness import ProgramTestCase, WorkFolder, XServer, bin_path, main, run_tool
from woodbox_scene_test import face_point, quadrant_texel, view, brightness

LINE_PATTERN = r"^theta\[0\]"


def lines(eye, theta):
    return ["xViewer = %f, yViewer = %f, zViewer = %f" % tuple(eye),
            "theta[0] = %f, theta[1] = %f, theta[2] = %f" % tuple(theta)]


class WoodboxKeys(ProgramTestCase):
    def setUp(self):
        self.x = XServer()
        self.x.start()
        self.addCleanup(self.x.stop)
        folder = WorkFolder()
        self.addCleanup(folder.cleanup)
        run_tool("texsamples", "quadrants", 256, 256, folder.file("wood.raw"))
        run_tool("texsamples", "quadrants", 256, 256, folder.file("Yoda.jpg"))
        self.prog = self.x.run([bin_path("woodbox")], cwd=folder.path)
        self.win = self.x.find_window("woodbox")

    def press(self, *keys):
        """Presses the keys; returns the two lines printed after the last."""
        self.x.key(self.win, *keys)
        for _ in keys:
            self.prog.wait_line(LINE_PATTERN)
        return self.prog.lines[-2:]

    def test_a_key_without_action_prints_the_start_values(self):
        self.assertEqual(self.press("a"), lines((3, 3, 10), (0, 0, 0)))
        self.assertEqual(self.press("space"), lines((3, 3, 10), (0, 0, 0)))
        self.assertEqual(len(self.prog.lines), 4)
        self.assertNoSanitizerReport(self.prog)

    def test_each_key_steps_its_value(self):
        eye, theta = [3.0, 3.0, 10.0], [0.0, 0.0, 0.0]
        steps = [("x", eye, 0, 0.5), ("y", eye, 1, 0.5), ("z", eye, 2, 0.5),
                 ("X", eye, 0, -0.5), ("Y", eye, 1, -0.5), ("Z", eye, 2, -0.5), ("Z", eye, 2, -0.5),
                 ("2", theta, 1, 2), ("3", theta, 2, 2), ("3", theta, 2, 2),
                 ("exclam", theta, 0, -2), ("at", theta, 1, -2), ("at", theta, 1, -2),
                 ("numbersign", theta, 2, -2)]
        for key, values, index, step in steps:
            values[index] = (values[index] + step) % 360 if values is theta else values[index] + step
            self.assertEqual(self.press(key), lines(eye, theta), f"after {key}")
        self.assertEqual(len(self.prog.lines), 2 * len(steps))
        self.assertNoSanitizerReport(self.prog)

    def test_angles_wrap_at_360_and_0(self):
        self.assertEqual(self.press("exclam")[1], "theta[0] = 358.000000, theta[1] = 0.000000, theta[2] = 0.000000")
        self.press(*["exclam"] * 179)
        self.assertEqual(self.prog.lines[-1], "theta[0] = 0.000000, theta[1] = 0.000000, theta[2] = 0.000000")
        self.press(*["1"] * 180)
        self.assertEqual(self.prog.lines[-1], "theta[0] = 360.000000, theta[1] = 0.000000, theta[2] = 0.000000")
        self.assertEqual(self.press("1")[1], "theta[0] = 2.000000, theta[1] = 0.000000, theta[2] = 0.000000")
        self.assertNoSanitizerReport(self.prog)

    def test_a_reader_that_goes_away_does_not_end_the_program(self):
        folder = WorkFolder()
        self.addCleanup(folder.cleanup)
        run_tool("texsamples", "quadrants", 256, 256, folder.file("wood.raw"))
        run_tool("texsamples", "quadrants", 256, 256, folder.file("Yoda.jpg"))
        # Its own title (argv[0]), apart from the woodbox of setUp.
        proc = subprocess.Popen(["deaf-woodbox"], executable=bin_path("woodbox"), cwd=folder.path, env=self.x.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        proc.stdout.close()
        win = self.x.find_window("^deaf-woodbox$")
        before = self.x.wait_drawn(win)
        self.x.key(win, "x", "a", "1")
        self.assertEqual(self.press("a"), lines((3, 3, 10), (0, 0, 0)))   # keys go by in order
        # Each key is printed before the picture is drawn again: a moved picture means it wrote them.
        self.x.wait_screenshot(win, lambda img: img._data != before._data, timeout=10)
        self.assertIsNone(proc.poll())

    def test_the_picture_follows_the_keys(self):
        # A quarter turn about y brings the portrait to where the wood was, at another brightness.
        self.press("x", "x", "Y", "Z", "Z", *["2"] * 45, "3", "3", "1")
        v = view(theta=(2, 90, 4), eye=(4, 2.5, 9))
        face = "portrait"
        for s, t in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
            want = tuple(round(brightness(v, face) * c) for c in quadrant_texel(s, t))
            px = v.pixel(face_point(face, s, t))
            self.x.wait_pixel(self.win, *px, lambda p: all(abs(a - b) <= 5 for a, b in zip(p, want)))
        self.assertNoSanitizerReport(self.prog)


if __name__ == "__main__":
    main()
