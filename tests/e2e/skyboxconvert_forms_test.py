"""skyboxconvert into every form it writes, each read back (by skyboximport,
or as the viewer's own faces) and looked at in eight directions: the same
sky as the input, within a level. Then turning, exact round trips of cube
maps, and the viewer's own skyboxes as input."""

import os
import unittest

from xharness import WorkFolder, main
from skyboximport_common import VIEWER, Picture, coded_face, coded_panorama, folder_listing, panorama_direction
from skyboxconvert_common import VIEWS, convert, face_point, imported_faces

N = 16
FACE_WORDS = {
    "px": ["px", "nx", "py", "ny", "pz", "nz"],
    "posx": ["posx", "negx", "posy", "negy", "posz", "negz"],
    "words": ["right", "left", "top", "bottom", "front", "back"],
}
LIGHT = ("--exposure", "0", "--tone", "none")  # linear light read back as it was written

# name: (convert's arguments, the files skyboximport reads back, its extra
# arguments); None for faces the viewer reads as they are.
FORMS = {
    "equirect png": (["o.png"], ["o.png"], ()),
    "equirect jpg": (["o.jpg"], ["o.jpg"], ()),
    "equirect exr": (["o.exr"], ["o.exr"], LIGHT),
    "equirect hdr": (["o.hdr"], ["o.hdr"], LIGHT),
    "hcross": (["--layout", "hcross", "o.png"], ["o.png"], ()),
    "vcross": (["--layout", "vcross", "o.png"], ["o.png"], ()),
    "hstrip exr": (["--layout", "hstrip", "o.exr"], ["o.exr"], LIGHT),
    "vstrip": (["--layout", "vstrip", "o.png"], ["o.png"], ()),
    "faces px folder": (["--layout", "faces", "--format", "png", "f/"], [f"f/{w}.png" for w in FACE_WORDS["px"]], ()),
    "faces posx stem": (["--layout", "faces", "--names", "posx", "--format", "png", "f/sky"],
                        [f"f/sky_{w}.png" for w in FACE_WORDS["posx"]], ()),
    "faces words exr": (["--layout", "faces", "--names", "words", "--format", "exr", "f/sky"],
                        [f"f/sky_{w}.exr" for w in FACE_WORDS["words"]], LIGHT),
    "faces viewer": (["--layout", "faces", "--names", "viewer", "--format", "png", "f/Sky"], None, ()),
    "ktx2": (["o.ktx2"], ["o.ktx2"], ()),
    "ktx2 zstd": (["--zstd", "9", "o.ktx2"], ["o.ktx2"], ()),
    "ktx2 rgba16f": (["--texel", "rgba16f", "o.ktx2"], ["o.ktx2"], LIGHT),
    "ktx2 rgb9e5": (["--texel", "rgb9e5", "--no-mips", "o.ktx2"], ["o.ktx2"], LIGHT),
    "dds": (["o.dds"], ["o.dds"], ()),
    "dds rgba16f": (["--texel", "rgba16f", "o.dds"], ["o.dds"], LIGHT),
}


def patch_difference(one, other, d, reach=2):
    """Mean difference in levels, over a patch around direction d and its
    channels, between two sets of viewer faces of one size."""
    face, a, b = face_point(d)
    suffix = next(s for s, f in VIEWER.items() if f == face)
    p, q = one[suffix], other[suffix]
    n = p.width
    cx, cy = int((a + 1) / 2 * n), int((b + 1) / 2 * n)
    total, count = 0, 0
    for y in range(max(0, cy - reach), min(n, cy + reach + 1)):
        for x in range(max(0, cx - reach), min(n, cx + reach + 1)):
            total += sum(abs(u - v) for u, v in zip(p.get(x, y), q.get(x, y)))
            count += 3
    return total / count


def axis_colour(d):
    """Red ahead (+Z), green right (+X), blue up (+Y); behind cyan, left
    magenta, below yellow: the colour of the axis nearest d."""
    colours = {(0, 0, 1): (255, 0, 0), (1, 0, 0): (0, 255, 0), (0, 1, 0): (0, 0, 255),
               (0, 0, -1): (0, 255, 255), (-1, 0, 0): (255, 0, 255), (0, -1, 0): (255, 255, 0)}
    return colours[max(colours, key=lambda axis: sum(a * c for a, c in zip(axis, d)))]


def pixels(path):
    pic = Picture.read(path)
    return pic.width, pic.height, pic.rows


class Forms(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        coded_panorama(256, 128).write(cls.folder.file("pano.bmp"))
        cls.cross = Picture(4 * N, 3 * N)
        for face, column, row in [("-X", 0, 1), ("+Z", 1, 1), ("+X", 2, 1), ("-Z", 3, 1), ("+Y", 1, 0), ("-Y", 1, 2)]:
            cls.cross.paste(coded_face(face, N), column * N, row * N)
        cls.cross.write(cls.folder.file("cross.bmp"))
        axes = Picture(128, 64)
        for y in range(64):
            for x in range(128):
                axes.put(x, y, axis_colour(panorama_direction((x + 0.5) / 128, (y + 0.5) / 64)))
        axes.write(cls.folder.file("axes.bmp"))
        cls.original = imported_faces(cls.folder, "Original", "pano.bmp")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def fresh(self, name):
        path = self.folder.file(name)
        os.makedirs(path)
        return path

    def test_every_form_shows_the_same_sky(self):
        for i, (form, (args, back, extra)) in enumerate(FORMS.items()):
            with self.subTest(form=form):
                work = self.fresh(f"form{i}")
                os.makedirs(os.path.join(work, "f"))
                status, out, err = convert(*args[:-1], "../pano.bmp", args[-1], cwd=work)
                self.assertEqual(status, 0, err)
                self.assertEqual(err, "")
                self.assertTrue(out.startswith(args[-1] + ": "), out)
                if back is None:
                    faces = {s: Picture.read(os.path.join(work, f"f/Sky{s}.png")) for s in VIEWER}
                else:
                    faces = imported_faces(self.folder, "Back", *[f"form{i}/{b}" for b in back], extra=extra)
                self.assertEqual(faces["_Front"].width, self.original["_Front"].width)
                for d in VIEWS:
                    self.assertLessEqual(patch_difference(faces, self.original, d), 1.0, f"{form} at {d}")

    def test_turning_brings_the_expected_colour_ahead(self):
        red, green, blue, cyan, magenta, yellow = ((255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 255, 255),
                                                   (255, 0, 255), (255, 255, 0))
        # (option, degrees, colour ahead, colour on the right, colour above)
        cases = [("--yaw", 90, green, cyan, blue), ("--yaw", -90, magenta, red, blue),
                 ("--pitch", 90, blue, green, cyan), ("--roll", 90, red, yellow, green),
                 ("--yaw", 0, red, green, blue)]
        for option, degrees, ahead, right, above in cases:
            with self.subTest(option=option, degrees=degrees):
                status, _, err = convert(option, degrees, "axes.bmp", "turned.png", "--force", cwd=self.folder.path)
                self.assertEqual(status, 0, err)
                w, h, rows = pixels(self.folder.file("turned.png"))
                self.assertEqual((w, h), (128, 64))
                self.assertEqual(rows[32][64], ahead)
                self.assertEqual(rows[32][96], right)
                self.assertEqual(rows[4][64], above)
                # A cube output turns the same way: its +Z face is what is ahead.
                status, _, err = convert(option, degrees, "--layout", "faces", "--format", "png", "--size", "8",
                                         "--force", "axes.bmp", "t", cwd=self.folder.path)
                self.assertEqual(status, 0, err)
                self.assertEqual(pixels(self.folder.file("t_pz.png"))[2][4][4], ahead)
                self.assertEqual(pixels(self.folder.file("t_px.png"))[2][4][4], right)

    def test_cube_maps_round_trip_exactly(self):
        f = self.folder.file
        # 8-bit faces at their own size, not turned: copied, not resampled.
        status, _, err = convert("cross.bmp", "--layout", "hcross", "--force", "a.png", cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        self.assertEqual(pixels(f("a.png")), pixels(f("cross.bmp")))
        for cube in ("b.ktx2", "b.dds"):
            with self.subTest(cube=cube):
                for args in (["a.png", cube], [cube, "--layout", "hcross", "c.png"], [cube, "b2" + cube[1:]]):
                    status, _, err = convert("--force", *args, cwd=self.folder.path)
                    self.assertEqual(status, 0, err)
                self.assertEqual(pixels(f("c.png")), pixels(f("cross.bmp")))
                with open(f(cube), "rb") as one, open(f("b2" + cube[1:]), "rb") as two:
                    self.assertEqual(one.read(), two.read())

    def test_panorama_through_a_cube_map_and_back(self):
        status, _, err = convert("pano.bmp", "--size", "64", "--force", "p.ktx2", cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        status, out, err = convert("p.ktx2", "--size", "256", "--force", "p.png", cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        self.assertEqual(out, "p.png: equirect of 256 x 128 pixels\n")
        w, h, back = pixels(self.folder.file("p.png"))
        _, _, original = pixels(self.folder.file("pano.bmp"))
        total = sum(abs(a - b) for y in range(h) for x in range(w) for a, b in zip(back[y][x], original[y][x]))
        self.assertLessEqual(total / (w * h * 3), 1.0)

    def test_a_skybox_of_the_viewer_comes_out_as_it_is(self):
        status, _, err = convert("--skybox", "Original", "--from", "Skyboxes", "--force", "v.ktx2",
                                 cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        back = imported_faces(self.folder, "FromKtx", "v.ktx2")
        for s in VIEWER:
            self.assertEqual(back[s].rows, self.original[s].rows, s)
        # DIR/NAME of the viewer's faces, and the default folder.
        os.makedirs(self.folder.file("out"))
        status, out, err = convert("--skybox", "Original", "--layout", "faces", "--names", "viewer", "--format",
                                   "png", "out/", cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        self.assertEqual(folder_listing(self.folder.file("out")), sorted(f"Original{s}.png" for s in VIEWER))
        for s in VIEWER:
            self.assertEqual(Picture.read(self.folder.file(f"out/Original{s}.png")).rows, self.original[s].rows, s)


if __name__ == "__main__":
    main()
