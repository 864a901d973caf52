"""woodbox's picture, read back from its window: background, axes, the three
textured faces and the face with one colour per corner."""

from xharness import (GLView, ProgramTestCase, WorkFolder, XServer, bin_path, gl_look_at,
                      gl_perspective, gl_rotate, mat_mul, main, run_tool)

# texsamples quadrants: picture quarters by (row half, column half) from the top left.
QUADRANTS = {(0, 0): (200, 40, 40), (0, 1): (40, 200, 40), (1, 0): (40, 40, 200), (1, 1): (220, 220, 40)}
# First corner, the corners at s = 1 and at t = 1, and the normal of each textured face.
FACES = {
    "portrait": ((0, 0, 1), (1, 0, 1), (0, 1, 1), (0, 0, 1)),
    "pattern": ((0, 1, 0), (1, 1, 0), (0, 1, 1), (0, 1, 0)),
    "wood": ((1, 0, 0), (1, 1, 0), (1, 0, 1), (1, 0, 0)),
}
SIDE = 500
SAMPLES = [(s, t) for s in (0.2, 0.3, 0.7, 0.8) for t in (0.2, 0.3, 0.7, 0.8)]


def view(theta=(0, 0, 0), eye=(3, 3, 10), width=SIDE, height=SIDE):
    modelview = gl_look_at(eye, (0, 0, 0), (0, 1, 0))
    for angle, axis in zip(theta, ((1, 0, 0), (0, 1, 0), (0, 0, 1))):
        modelview = mat_mul(modelview, gl_rotate(angle, *axis))
    return GLView(gl_perspective(17, 1, 1, 20), modelview, width, height)


def face_point(face, s, t):
    c0, c1, c3, _ = FACES[face]
    return [a + s * (b - a) + t * (c - a) for a, b, c in zip(c0, c1, c3)]


def brightness(v, face):
    """Light 0 and the material at their initial values, a directional light along the eye's z."""
    return 0.04 + 0.8 * max(0.0, v.eye_normal(FACES[face][3])[2])


def quadrant_texel(s, t):
    """The quadrants picture as uploaded bottom row first: t = 1 is its top row."""
    return QUADRANTS[(int(t < 0.5), int(s >= 0.5))]


def wait_frame(x, win, v=None):
    """The first screenshot with the white ground and the portrait face drawn
    (before its first frame the window may hold anything)."""
    centre = (v or view()).pixel(face_point("portrait", 0.5, 0.5))
    white = (255, 255, 255)
    return x.wait_screenshot(win, lambda img: img.pixel(0, 0) == white and img.pixel(*centre) not in (white, (0, 0, 0)))


class Woodbox(ProgramTestCase):
    """Starts woodbox on quadrant pictures; lit texels are brightness x colour."""

    def start(self):
        self.x = XServer()
        self.x.start()
        self.addCleanup(self.x.stop)
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)
        run_tool("texsamples", "quadrants", 256, 256, self.folder.file("wood.raw"))
        run_tool("texsamples", "quadrants", 256, 256, self.folder.file("Yoda.jpg"))
        self.prog = self.x.run([bin_path("woodbox")], cwd=self.folder.path)
        self.win = self.x.find_window("woodbox")
        self.assertEqual(self.x.geometry(self.win)[2:], (SIDE, SIDE))
        return wait_frame(self.x, self.win)

    def assertTexel(self, img, v, face, s, t, colour, tolerance):
        px = v.pixel(face_point(face, s, t))
        want = tuple(round(brightness(v, face) * c) for c in colour)
        got = img.pixel(*px)
        self.assertTrue(all(abs(a - b) <= tolerance for a, b in zip(got, want)),
                        f"{face} at s={s} t={t} (pixel {px}): {got}, want {want}")

    def test_first_frame(self):
        img = self.start()
        v = view()
        for corner in ((0, 0), (SIDE - 1, 0), (0, SIDE - 1), (SIDE - 1, SIDE - 1), (60, 250)):
            self.assertEqual(img.pixel(*corner), (255, 255, 255), f"background at {corner}")

        # Each axis, where it is not behind the cube: its pure colour within a pixel.
        for end, colour in (((3, 0, 0), (255, 0, 0)), ((0, 3, 0), (0, 255, 0)), ((0, 0, 3), (0, 0, 255))):
            for f in (0.4, 0.45, 0.5, 0.6, 0.7, 0.8):
                cx, cy = v.pixel([f * c for c in end])
                if not (1 <= cx < SIDE - 1 and 1 <= cy < SIDE - 1):
                    continue
                near = {img.pixel(cx + dx, cy + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
                self.assertIn(colour, near, f"axis towards {end} at {f}")

        # Portrait (JPEG) and wood (raw) faces: upright, each quarter where it belongs.
        for s, t in SAMPLES:
            self.assertTexel(img, v, "portrait", s, t, quadrant_texel(s, t), 5)
            self.assertTexel(img, v, "wood", s, t, quadrant_texel(s, t), 2)

        # The computed pattern: grey (i | j) mod 255, texel row i = 256 t, column j = 256 s.
        # A pixel spans a few texels there, so the value lies within those texels' range.
        light = brightness(v, "pattern")
        for s, t in [(s / 10, t / 10) for s in range(1, 10) for t in range(2, 9)]:
            texels = [((i | j) % 255) for i in range(int(256 * t) - 8, int(256 * t) + 9)
                      for j in range(int(256 * s) - 2, int(256 * s) + 3)]
            px = v.pixel(face_point("pattern", s, t))
            r, g, b = img.pixel(*px)
            self.assertTrue(r == g == b, f"pattern at {px} is grey: {(r, g, b)}")
            self.assertGreaterEqual(r, round(light * min(texels)) - 2, f"pattern at s={s} t={t}")
            self.assertLessEqual(r, round(light * max(texels)) + 2, f"pattern at s={s} t={t}")
        self.assertNoSanitizerReport(self.prog)

    def test_a_wide_window_stretches_the_picture(self):
        self.start()
        self.x.resize(self.win, 500, 250)
        v = view(width=500, height=250)  # the aspect stays 1; the viewport follows the window

        def wrong(img):
            found = []
            for s, t in SAMPLES:
                px = v.pixel(face_point("portrait", s, t))
                want = tuple(round(brightness(v, "portrait") * c) for c in quadrant_texel(s, t))
                if img.width != 500 or any(abs(a - b) > 5 for a, b in zip(img.pixel(*px), want)):
                    found.append(f"portrait at s={s} t={t} (pixel {px}): {img.pixel(*px)}, want {want}")
            return found
        try:
            self.x.wait_screenshot(self.win, lambda img: not wrong(img), timeout=10)
        except AssertionError:
            self.assertEqual(wrong(self.x.screenshot(self.win)), [])

    def test_side_face_colours_after_a_half_turn(self):
        # 90 presses of "2" turn the cube by 180 degrees about y: the x = 0 face looks at the eye.
        self.start()
        self.x.key(self.win, *["2"] * 90)
        for _ in range(90):
            self.prog.wait_line(r"^theta")
        self.assertEqual(self.prog.lines[-1], "theta[0] = 0.000000, theta[1] = 180.000000, theta[2] = 0.000000")
        v = view(theta=(0, 180, 0))
        # The z = 0 face turned with it and now faces the eye too: lit, untextured, plain grey.
        grey = round(255 * (0.04 + 0.8 * max(0.0, v.eye_normal((0, 0, -1))[2])))

        def wrong(img):
            found = []
            corners = (((0, 0, 0), (255, 0, 0)), ((0, 0, 1), (0, 255, 0)),
                       ((0, 1, 1), (0, 0, 255)), ((0, 1, 0), (255, 255, 255)))
            for (x, y, z), colour in corners:
                # A little inside the corner: mostly that corner's colour.
                got = img.pixel(*v.pixel((0, 0.05 + 0.9 * y, 0.05 + 0.9 * z)))
                if any(abs(a - b) >= 45 for a, b in zip(got, colour)):
                    found.append(f"corner {(x, y, z)}: {got}, want about {colour}")
            for x, y in ((0.2, 0.2), (0.5, 0.5), (0.8, 0.7)):
                got = img.pixel(*v.pixel((x, y, 0)))
                if any(abs(c - grey) > 2 for c in got):
                    found.append(f"z = 0 face at {(x, y)}: {got}, want {grey}")
            return found

        # Frames keep coming until the last key's; wait for the one the view predicts.
        try:
            self.x.wait_screenshot(self.win, lambda img: not wrong(img), timeout=10)
        except AssertionError:
            self.assertEqual(wrong(self.x.screenshot(self.win)), [])
        self.assertNoSanitizerReport(self.prog)


if __name__ == "__main__":
    main()
