"""woodbox's picture, read back from its window: background, axes, the three
textured faces, the face with one colour per corner, and the y = 0 face: a
fan of lines from outside, filled from inside."""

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
# The y = 0 face's fan: its centre and rim in drawing order. It ends on the
# centre again, so no triangle joins the last rim vertex to the first.
FAN_CENTRE = (0.5, 0, 0.5)
FAN_RIM = [(0.5, 0, 1), (0, 0, 1), (0, 0, 0.5), (0, 0, 0), (0.5, 0, 0), (1, 0, 0), (1, 0, 0.5), (1, 0, 1)]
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


def lit(v, normal):
    """Light 0 and the material at their initial values, a directional light along the eye's z."""
    return 0.04 + 0.8 * max(0.0, v.eye_normal(normal)[2])


def brightness(v, face):
    return lit(v, FACES[face][3])


def between(a, b, f):
    return [p + f * (q - p) for p, q in zip(a, b)]


def quadrant_texel(s, t):
    """The quadrants picture as uploaded bottom row first: t = 1 is its top row."""
    return QUADRANTS[(int(t < 0.5), int(s >= 0.5))]


def drawn(img, v=None):
    """Whether the white ground and the portrait face are drawn (before its
    first frame the window may hold anything)."""
    centre = (v or view()).pixel(face_point("portrait", 0.5, 0.5))
    white = (255, 255, 255)
    return img.pixel(0, 0) == white and img.pixel(*centre) not in (white, (0, 0, 0))


def wait_frame(x, win, v=None):
    """The first screenshot with the picture drawn."""
    return x.wait_screenshot(win, lambda img: drawn(img, v))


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

    def press(self, *keys):
        """Presses the keys and waits for the lines printed after the last."""
        self.x.key(self.win, *keys)
        for _ in keys:
            self.prog.wait_line(r"^theta")

    def assertShown(self, wrong, timeout=10):
        """Frames keep coming until the last key's or resize's: waits for one
        for which wrong(img) lists nothing, else fails with the last list."""
        try:
            self.x.wait_screenshot(self.win, lambda img: not wrong(img), timeout=timeout)
        except AssertionError:
            self.assertEqual(wrong(self.x.screenshot(self.win)), [])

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
        self.assertShown(wrong)

    def test_side_face_colours_after_a_half_turn(self):
        # 90 presses of "2" turn the cube by 180 degrees about y: the x = 0 face looks at the eye.
        self.start()
        self.press(*["2"] * 90)
        self.assertEqual(self.prog.lines[-1], "theta[0] = 0.000000, theta[1] = 180.000000, theta[2] = 0.000000")
        v = view(theta=(0, 180, 0))
        # The z = 0 face turned with it and now faces the eye too: lit, untextured, plain grey.
        grey = round(255 * lit(v, (0, 0, -1)))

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
        self.assertShown(wrong)
        self.assertNoSanitizerReport(self.prog)

    def test_bottom_face_from_outside_is_a_fan_of_lines_without_its_last_triangle(self):
        # 45 presses of "!" turn the cube by -90 degrees about x: the y = 0 face looks at the eye.
        self.start()
        self.press(*["exclam"] * 45)
        v = view(theta=(270, 0, 0))
        line = round(255 * lit(v, (0, -1, 0)))

        def line_near(img, point, reach=1):
            """Whether the lit line colour is within reach pixels of the point's pixel."""
            cx, cy = v.pixel(point)
            return any(all(abs(c - line) <= 2 for c in img.pixel(cx + dx, cy + dy))
                       for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1))

        def wrong(img):
            found = []
            for rim in FAN_RIM:
                for f in (0.3, 0.7):
                    if not line_near(img, between(FAN_CENTRE, rim, f)):
                        found.append(f"no spoke towards {rim} at {f}")
            # Triangles as outlines: inside each, the cube's inside shows, not the lit face.
            for a, b in zip(FAN_RIM, FAN_RIM[1:] + FAN_RIM[:1]):
                centroid = [(p + q + r) / 3 for p, q, r in zip(FAN_CENTRE, a, b)]
                if line_near(img, centroid, 3):
                    found.append(f"triangle {a}, {b} filled")
            # Rim edges: the axes cover those at x = 0 and z = 0; on the other
            # two, every edge but the one from the last rim vertex to the first.
            # Half a line may hide behind the neighbouring face: look a little wider.
            for a, b, drawn_edge in ((FAN_RIM[0], FAN_RIM[1], True), (FAN_RIM[5], FAN_RIM[6], True),
                                     (FAN_RIM[6], FAN_RIM[7], True), (FAN_RIM[7], FAN_RIM[0], False)):
                for f in (0.3, 0.7):
                    if line_near(img, between(a, b, f), 2) != drawn_edge:
                        found.append(f"edge {a} to {b} at {f}: " + ("missing" if drawn_edge else "drawn"))
            return found
        self.assertShown(wrong)
        self.assertNoSanitizerReport(self.prog)

    def test_bottom_face_from_inside_is_filled(self):
        # From the corner (1, 1, 1) the eye looks into the cube at the origin
        # and sees the y = 0 face from behind: filled, lit with its own normal,
        # which points away from the light, so only the ambient part is left.
        self.start()
        self.press(*["X"] * 4, *["Y"] * 4, *["Z"] * 18)
        self.assertEqual(self.prog.lines[-2], "xViewer = 1.000000, yViewer = 1.000000, zViewer = 1.000000")
        v = view(eye=(1, 1, 1))
        fill = round(255 * lit(v, (0, -1, 0)))
        self.assertEqual(fill, 10)

        def wrong(img):
            found = []
            for x, z in ((0.2, 0.05), (0.05, 0.2), (0.25, 0.1), (0.3, 0.15), (0.15, 0.3)):
                px = v.pixel((x, 0, z))
                if any(abs(c - fill) > 1 for c in img.pixel(*px)):
                    found.append(f"y = 0 face at {(x, z)} (pixel {px}): {img.pixel(*px)}, want {fill}")
            return found
        self.assertShown(wrong)
        self.assertNoSanitizerReport(self.prog)


if __name__ == "__main__":
    main()
