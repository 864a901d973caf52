"""An imported panorama seen in zenivo looks like the panorama itself: at
eight views (four sides, up, down, and two corners where three faces meet)
the screen matches a pinhole view computed here straight from the
panorama's pixels with the viewer's projection, and shows no seam along
the faces' edges."""

import math

from xharness import WorkFolder, gl_rotate, mat_mul, main
from skyboximport_common import coded_panorama, import_skybox
from zenivo_common import ViewerTestCase

PANORAMA = (1024, 512)
STEP = 3  # every third pixel across and down is compared

VIEWS = [  # name, drag points from (320, 240), yaw, pitch after them
    ("front", [], 180, 0),
    ("left", [(500, 240), (410, 240), (320, 240)], 90, 0),
    ("right", [(140, 240), (230, 240), (320, 240)], 270, 0),
    ("back", [(620, 240), (440, 240), (260, 240)], 0, 0),
    ("up", [(320, 440), (320, 280), (320, 100)], 180, -80),
    ("down", [(320, 20), (320, 180), (320, 380)], 180, 80),
    ("front, left and top", [(400, 400), (355, 330), (310, 259)], 135, -35.25),
    ("back, right and base", [(100, 100), (235, 170), (370, 241)], 315, 35.25),
]


def smooth_colour(d):
    return tuple(round(127.5 + 100 * c) for c in d)


class Sampler:
    """Bilinear lookups in the panorama, by direction."""

    def __init__(self, pic):
        self.pic = pic

    def colour(self, d):
        w, h = self.pic.width, self.pic.height
        u = 0.5 + math.atan2(d[0], d[2]) / (2 * math.pi)
        v = 0.5 - math.atan2(d[1], math.hypot(d[0], d[2])) / math.pi
        x, y = u * w - 0.5, min(max(v * h - 0.5, 0), h - 1)
        x0, y0 = math.floor(x), math.floor(y)
        ax, ay = x - x0, y - y0
        y1 = min(y0 + 1, h - 1)
        p = [[self.pic.get((x0 + i) % w, yy) for i in (0, 1)] for yy in (y0, y1)]
        return tuple((p[0][0][c] * (1 - ax) + p[0][1][c] * ax) * (1 - ay) + (p[1][0][c] * (1 - ax) + p[1][1][c] * ax) * ay
                     for c in range(3))


def view_directions(width, height, yaw, pitch, fov=65):
    """(column, row, direction, on a face edge) for the compared pixels; the
    viewer turns the scene by pitch about x after yaw about y, and its +x
    is our -X."""
    m = mat_mul(gl_rotate(pitch, 1, 0, 0), gl_rotate(yaw, 0, 1, 0))
    f = math.tan(math.radians(fov) / 2)
    aspect = width / height
    out = []
    for row in range(1, height - 1, STEP):
        for column in range(1, width - 1, STEP):
            eye = ((2 * (column + 0.5) / width - 1) * f * aspect, (1 - 2 * (row + 0.5) / height) * f, -1)
            world = [sum(m[k][i] * eye[k] for k in range(3)) for i in range(3)]
            d = (-world[0], world[1], world[2])
            a = sorted(abs(c) for c in d)
            # Within about a screen pixel of an edge of the cube.
            edge = a[1] / a[2] > 1 - 1.5 * 2 * f / height * math.sqrt(1 + a[0] ** 2 / a[2] ** 2)
            out.append((column, row, d, edge))
    return out


class ImportedView(ViewerTestCase):
    def test_eight_views_match_the_panorama(self):
        with WorkFolder() as folder:
            pano = coded_panorama(*PANORAMA, direction_colour=smooth_colour)
            pano.write(folder.file("Smooth.bmp"))
            status, _, err = import_skybox("Smooth.bmp", cwd=folder.path)
            self.assertEqual(status, 0, err)
            prog, win = self.start(folder.path)
            sampler = Sampler(pano)
            for name, points, yaw, pitch in VIEWS:
                with self.subTest(view=name):
                    self.x.key(win, "r")
                    self.wait_caption(win, lambda s: s[2:5] == (90, 0, 65))
                    if points:
                        self.x.drag(win, points)
                    heading, elevation = math.fmod(round(-yaw) + 270, 360), round(-pitch)
                    self.wait_caption(win, lambda s: s[2:4] == (heading, elevation))
                    img = self.x.screenshot(win)
                    total = edge_total = edges = count = 0
                    for column, row, d, edge in view_directions(img.width, img.height, yaw, pitch):
                        want = sampler.colour(d)
                        diff = sum(abs(a - b) for a, b in zip(img.pixel(column, row), want)) / 3
                        total, count = total + diff, count + 1
                        if edge:
                            edge_total, edges = edge_total + diff, edges + 1
                    mean = total / count
                    self.assertLessEqual(mean, 3, f"{name}: mean difference {mean:.2f}")
                    if "and" in name:
                        self.assertGreater(edges, 50, "a corner view crosses face edges")
                    print(f"{name}: mean {mean:.2f}, {edges} edge pixels"
                          + (f" at {edge_total / edges:.2f}" if edges else ""))
                    if edges:
                        self.assertLessEqual(edge_total / edges, 2 * mean,
                                             f"{name}: along the edges {edge_total / edges:.2f}, mean {mean:.2f}")
            self.x.key(win, "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
