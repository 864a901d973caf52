"""photoplane's picture on its two quads, read back from the window, and its keys."""

from xharness import GLView, ProgramTestCase, WorkFolder, XServer, bin_path, gl_perspective, gl_translate, main, run_tool

# texsamples quadrants: picture quarters by (row half, column half) from the top left.
QUADRANTS = {(0, 0): (200, 40, 40), (0, 1): (40, 200, 40), (1, 0): (40, 40, 200), (1, 1): (220, 220, 40)}
SIDE = 250
VIEW = GLView(gl_perspective(60, 1, 1, 30), gl_translate(0, 0, -3.6), SIDE, SIDE)
SAMPLES = [(s, t) for s in (0.2, 0.3, 0.7, 0.8) for t in (0.2, 0.3, 0.7, 0.8)]


def quad_point(quad, s, t):
    if quad == 1:
        return (-2 + 2 * s, -1 + 2 * t, 0)
    return (1 + 1.41421 * s, -1 + 2 * t, -1.41421 * s)


def quadrant_texel(s, t):
    """The picture as uploaded top row first: t = 0 is its top row."""
    return QUADRANTS[(int(t >= 0.5), int(s >= 0.5))]


def shows(img, texel, tolerance=5):
    """Every sample point of both quads against texel(s, t); a list of mismatches."""
    wrong = []
    for quad in (1, 2):
        for s, t in SAMPLES:
            want = texel(s, t)
            if want is None:
                continue
            px = VIEW.pixel(quad_point(quad, s, t))
            got = img.pixel(*px)
            if any(abs(a - b) > tolerance for a, b in zip(got, want)):
                wrong.append(f"quad {quad} at s={s} t={t} (pixel {px}): {got}, want {want}")
    return wrong


def wait_frame(x, win):
    """The first screenshot with both quads drawn on the black ground (before
    its first frame the window may hold anything)."""
    black = (0, 0, 0)
    centres = [VIEW.pixel(quad_point(quad, 0.5, 0.5)) for quad in (1, 2)]
    return x.wait_screenshot(win, lambda img: img.pixel(2, 2) == black and all(img.pixel(*c) != black for c in centres))


def start(test, x):
    folder = WorkFolder()
    test.addCleanup(folder.cleanup)
    run_tool("texsamples", "quadrants", 256, 256, folder.file("wood.jpg"))
    prog = x.run([bin_path("photoplane")], cwd=folder.path)
    test.addCleanup(prog.stop)
    win = x.find_window("photoplane")
    return prog, win, wait_frame(x, win)


class Photoplane(ProgramTestCase):
    def setUp(self):
        self.x = XServer()
        self.x.start()
        self.addCleanup(self.x.stop)
        self.prog, self.win, self.first = start(self, self.x)

    def test_picture_on_both_quads_top_row_along_the_bottom(self):
        self.assertEqual(self.x.geometry(self.win)[2:], (SIDE, SIDE))
        img = self.first
        self.assertEqual(shows(img, quadrant_texel), [])
        for point in ((2, 2), (SIDE - 3, 2), (2, SIDE - 3), (SIDE - 3, SIDE - 3), VIEW.pixel((0.5, 0, 0))):
            self.assertEqual(img.pixel(*point), (0, 0, 0), f"background at {point}")
        self.assertNoSanitizerReport(self.prog)

    def test_second_quad_recedes_to_the_right(self):
        img = self.first

        def height(quad, s):
            """Lit pixels in the column through the quad at s, and the height the view gives."""
            column, _ = VIEW.pixel(quad_point(quad, s, 0.5))
            lit = sum(1 for row in range(SIDE) if img.pixel(column, row) != (0, 0, 0))
            top, bottom = VIEW.pixel(quad_point(quad, s, 1))[1], VIEW.pixel(quad_point(quad, s, 0))[1]
            return lit, bottom - top

        heights = {}
        for quad, s in ((1, 0.1), (1, 0.9), (2, 0.05), (2, 0.5), (2, 0.95)):
            lit, expected = height(quad, s)
            self.assertLessEqual(abs(lit - expected), 2, f"quad {quad} at s={s}: {lit} pixels, want {expected}")
            heights[quad, s] = lit
        self.assertEqual(heights[1, 0.1], heights[1, 0.9])
        self.assertGreater(heights[2, 0.05], heights[2, 0.5] + 5)
        self.assertGreater(heights[2, 0.5], heights[2, 0.95] + 5)

    def test_projection_follows_the_window_shape(self):
        self.x.resize(self.win, 400, 200)
        wide = GLView(gl_perspective(60, 2, 1, 30), gl_translate(0, 0, -3.6), 400, 200)
        corners = {(s, t): wide.pixel(quad_point(1, s, t)) for s, t in SAMPLES}

        def wrong(img):
            return [f"{st} at {px}: {img.pixel(*px)}" for st, px in corners.items()
                    if any(abs(a - b) > 5 for a, b in zip(img.pixel(*px), quadrant_texel(*st)))]
        try:
            self.x.wait_screenshot(self.win, lambda img: img.width == 400 and not wrong(img), timeout=10)
        except AssertionError:
            self.assertEqual(wrong(self.x.screenshot(self.win)), [])

    def test_other_keys_change_nothing_and_escape_ends(self):
        before = self.first
        self.x.key(self.win, "a", "x", "1", "space", "Return", "q", "F1", "Left", "BackSpace")
        self.assertTrue(self.prog.running())
        self.assertEqual(self.x.screenshot(self.win)._data, before._data)
        self.assertEqual(self.prog.lines, [])
        self.x.key(self.win, "Escape")
        self.assertEqual(self.prog.wait(), 0)
        self.assertEqual(self.prog.lines, [])
        self.assertNoSanitizerReport(self.prog)


if __name__ == "__main__":
    main()
