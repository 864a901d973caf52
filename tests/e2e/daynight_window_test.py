"""daynight's window: the first reshape, where the slider sits, the picture's
orientation, and how both follow a resize."""

import re

from xharness import ProgramTestCase, WorkFolder, XServer, bin_path, close_to, main

# Quadrants of the night picture, by (left or right, bottom or top); the
# file's first row is the bottom one.
QUADRANT = {("left", "bottom"): (200, 0, 0), ("right", "bottom"): (0, 200, 0),
            ("left", "top"): (0, 0, 200), ("right", "top"): (200, 200, 0)}
WHITE = (255, 255, 255)


def night_picture():
    rows = []
    for row in range(512):
        v = "bottom" if row < 256 else "top"
        rows.append(bytes(QUADRANT[("left", v)]) * 512 + bytes(QUADRANT[("right", v)]) * 512)
    return b"".join(rows)


class Window(ProgramTestCase):
    def setUp(self):
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("night.raw", night_picture())
        self.folder.write("earth.raw", bytes(1024 * 512 * 3))
        self.x = XServer()
        self.addCleanup(self.x.stop)   # also when the rest of setUp fails
        self.x.start()
        self.prog = self.x.run([bin_path("daynight")], cwd=self.folder.path)
        self.first = self.prog.wait_line(r".")
        self.win = self.x.find_window("^Day, Night$")

    def tearDown(self):
        # The program must have lived through the test; it is stopped first,
        # so a failed check leaves nothing running.
        survived = self.prog.running()
        self.x.stop()
        self.assertTrue(survived, f"daynight ended ({self.prog.proc.returncode}):\n{self.prog.stderr}")
        self.assertNoSanitizerReport(self.prog)

    def slider(self):
        """The slider's sub-window as (x, y, width, height) inside the main window."""
        gx, gy, gw, gh = self.x.geometry(self.win)
        kids = [r for r in self.x.tree() if r[0] != self.win and gx <= r[2] < gx + gw and gy <= r[3] < gy + gh
                and r[5] == 20]
        self.assertEqual(len(kids), 1, kids)
        _, _, x, y, w, h = kids[0]
        return (x - gx, y - gy, w, h)

    def check_picture(self, width, height):
        """The night picture stretched over (0, 20)..(width, height)."""
        top, mid_x, mid_y = 20, width // 2, 20 + (height - 20) // 2
        probes = {(3, top + 2): ("left", "top"), (width - 3, top + 2): ("right", "top"),
                  (3, height - 2): ("left", "bottom"), (width - 3, height - 2): ("right", "bottom"),
                  (mid_x - 3, mid_y - 3): ("left", "top"), (mid_x + 3, mid_y - 3): ("right", "top"),
                  (mid_x - 3, mid_y + 3): ("left", "bottom"), (mid_x + 3, mid_y + 3): ("right", "bottom")}
        expected = {point: QUADRANT[quadrant] for point, quadrant in probes.items()}
        # The strip beside the slider is the clear colour.
        expected[(5, 10)] = expected[(width - 5, 10)] = WHITE
        wrong = {}

        def drawn():
            img = self.x.screenshot(self.win)
            wrong.clear()
            wrong.update({p: img.pixel(*p) for p, c in expected.items() if img.pixel(*p) != c})
            return (img.width, img.height) == (width, height) and not wrong
        try:
            self.x._until(drawn, 20, "the picture")
        except AssertionError:
            self.fail(f"pixels differ (point: got) {wrong}")

    def test_first_line_slider_and_picture(self):
        self.assertEqual(self.first, 'We got a "reshape(1024, 532)" event')
        self.assertEqual(self.x.geometry(self.win)[2:], (1024, 532))
        self.assertEqual(self.slider(), (10, 0, 1004, 20))
        self.check_picture(1024, 532)
        self.assertEqual(self.prog.lines, [self.first])

    def test_resize_stretches_picture_and_slider(self):
        self.x.resize(self.win, 800, 600)
        self.prog.wait_line(re.escape('We got a "reshape(800, 600)" event'))
        self.x._until(lambda: self.slider() == (10, 0, 780, 20), 10, "the slider to be 780 wide")
        self.check_picture(800, 600)
        # The thumb's far end is now at 780 - 26: the drag stops there with value 1.
        self.x.drag(self.win, [(10 + 23, 10), (10 + 700, 10), (10 + 760, 10)])
        self.prog.wait_line(re.escape('We got a "slider(1.000000)" event'))
        # The thumb's face, plain or lit (the pointer is still on it).
        self.x.wait_pixel(self.win, 10 + 754 - 10, 10, lambda p: p in [(147, 128, 128), (185, 166, 166)])
        img = self.x.screenshot(self.win)
        self.assertEqual(img.pixel(10 + 754 - 30, 10), img.pixel(10 + 400, 10))  # track

    def test_an_enlarged_picture_has_no_gaps(self):
        for width, height in [(800, 600), (1200, 900), (1270, 540)]:
            self.x.resize(self.win, width, height)
            self.prog.wait_line(re.escape(f'We got a "reshape({width}, {height})" event'))
            self.check_picture(width, height)
            img = self.x.screenshot(self.win)
            white = [(x, y) for y in range(20, height) for x in range(width) if img.pixel(x, y) == WHITE]
            self.assertEqual(white[:5], [], f"{len(white)} white pixels in the picture at {width} x {height}")

    def test_a_window_too_narrow_for_the_thumb_keeps_the_value(self):
        middle = 10 + 500   # the thumb's position 500, in the window
        self.x.drag(self.win, [(10 + 23, 10), (middle - 200, 10), (middle, 10)])
        value = self.prog.wait_line(re.escape('We got a "slider(0.499476)" event'))
        self.x.resize(self.win, 60, 532)
        self.prog.wait_line(re.escape('We got a "reshape(60, 532)" event'))
        self.x.resize(self.win, 1024, 532)
        self.prog.wait_line(re.escape('We got a "reshape(1024, 532)" event'))
        # The thumb is drawn where it was (its face, plain or lit), and a
        # press there is on it: it reports the value (within the pixel a
        # reshape may lose), not a page step.
        self.x.wait_pixel(self.win, middle - 10, 10, lambda p: p in [(147, 128, 128), (185, 166, 166)])
        self.prog.skip_output()
        self.x.move_in(self.win, middle, 10)
        self.x.click()
        line = self.prog.wait_line(r"slider\(")
        self.assertIn(line, [value, 'We got a "slider(0.498429)" event'])

    def test_tiny_window_survives(self):
        self.x.resize(self.win, 12, 12)
        line = self.prog.wait_line(r"reshape\(")
        w, h = map(int, re.search(r"\((\d+), (\d+)\)", line).groups())
        self.assertLess(w, 60)
        # A slider too short to move (here one pixel wide) reports 0.
        self.x.move_in(self.win, 10, 5)
        self.x.click()
        self.prog.wait_line(re.escape('We got a "slider(0.000000)" event'))
        self.x.resize(self.win, 500, 300)
        self.prog.wait_line(re.escape('We got a "reshape(500, 300)" event'))
        self.check_picture(500, 300)


if __name__ == "__main__":
    main()
