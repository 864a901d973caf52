"""skyboximport on every form it reads: pictures whose colours code their
directions go in, and every face that comes out must show at each pixel the
colour of the direction the viewer shows there. A face that is turned,
mirrored or swapped fails."""

import os
import shutil
import unittest

from xharness import WorkFolder, main
from skyboximport_common import (CROSS, STRIP_ORDER, VIEWER, Picture, coded_face, coded_panorama, colour_of,
                                 face_direction, folder_listing, import_skybox)

N = 16  # face size of the cube forms


def one_picture(columns, rows, tiles):
    """A cube form of columns x rows tiles; tiles: (face, column, row, half turn)."""
    pic = Picture(columns * N, rows * N)
    for face, column, row, half_turn in tiles:
        pic.paste(coded_face(face, N), column * N, row * N, half_turn)
    return pic


FORMS = {
    "hcross": lambda: one_picture(4, 3, [("-X", 0, 1, False), ("+Z", 1, 1, False), ("+X", 2, 1, False),
                                         ("-Z", 3, 1, False), ("+Y", 1, 0, False), ("-Y", 1, 2, False)]),
    "vcross": lambda: one_picture(3, 4, [("+Y", 1, 0, False), ("-X", 0, 1, False), ("+Z", 1, 1, False),
                                         ("+X", 2, 1, False), ("-Y", 1, 2, False), ("-Z", 1, 3, True)]),
    "hstrip": lambda: one_picture(6, 1, [(f, i, 0, False) for i, f in enumerate(STRIP_ORDER)]),
    "vstrip": lambda: one_picture(1, 6, [(f, 0, i, False) for i, f in enumerate(STRIP_ORDER)]),
}
FACE_NAMES = {  # three naming conventions, in mixed formats and letter case
    "px": {"+X": "px.bmp", "-X": "nx.tga", "+Y": "py.bmp", "-Y": "ny.tga", "+Z": "pz.bmp", "-Z": "nz.tga"},
    "posx": {"+X": "posx.tga", "-X": "negx.tga", "+Y": "POSY.tga", "-Y": "negy.bmp", "+Z": "posz.bmp",
             "-Z": "NegZ.bmp"},
    "words": {"+X": "Right.bmp", "-X": "left.bmp", "+Y": "top.BMP", "-Y": "bottom.tga", "+Z": "front.tga",
              "-Z": "back.bmp"},
}


class Forms(unittest.TestCase):
    def setUp(self):
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)

    def imported(self, name, *args):
        status, out, err = import_skybox("--output", "Skyboxes", "--format", "bmp", *args, cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        self.assertEqual(err, "")
        faces = {s: Picture.read(self.folder.file(f"Skyboxes/{name}{s}.bmp")) for s in VIEWER}
        self.assertEqual(folder_listing(self.folder.file("Skyboxes")), sorted(f"{name}{s}.bmp" for s in VIEWER))
        return faces, out

    def assert_shows_directions(self, faces, tolerance, mean_tolerance):
        for suffix, face in VIEWER.items():
            pic = faces[suffix]
            n, total, worst = pic.width, 0, 0
            for y in range(n):
                for x in range(n):
                    want = colour_of(face_direction(face, 2 * (x + 0.5) / n - 1, 2 * (y + 0.5) / n - 1))
                    diff = max(abs(a - b) for a, b in zip(pic.get(x, y), want))
                    total, worst = total + diff, max(worst, diff)
            with self.subTest(face=suffix):
                self.assertLessEqual(worst, tolerance, f"{suffix}: a pixel is {worst} levels off")
                self.assertLessEqual(total / (n * n), mean_tolerance)

    def test_one_picture_cube_forms_come_through_exactly(self):
        for form, make in FORMS.items():
            for given in (False, True):
                with self.subTest(form=form, layout_given=given):
                    make().write(self.folder.file(f"{form}.bmp"))
                    faces, out = self.imported(form, *(["--layout", form] if given else []), f"{form}.bmp")
                    self.assertEqual(out, f"Skyboxes/{form}: {form}, faces of {N} pixels\n")
                    self.assert_shows_directions(faces, 0, 0)
                    shutil.rmtree(self.folder.file("Skyboxes"))

    def test_six_face_files_of_each_naming_convention(self):
        for convention, names in FACE_NAMES.items():
            with self.subTest(convention=convention):
                folder = self.folder.file(convention)
                os.makedirs(folder)
                for face, name in names.items():
                    coded_face(face, N).write(os.path.join(folder, "Sea_" + name))
                faces, _ = self.imported("Sea", *sorted(f"{convention}/Sea_{n}" for n in names.values()))
                self.assert_shows_directions(faces, 0, 0)
                shutil.rmtree(self.folder.file("Skyboxes"))

    def test_panorama_and_resized_faces(self):
        coded_panorama(256, 128).write(self.folder.file("Dunes.bmp"))
        faces, out = self.imported("Dunes", "Dunes.bmp")
        self.assertEqual(out, "Skyboxes/Dunes: equirect, faces of 64 pixels\n")
        # Bilinear between pixels of a smooth panorama, a box filter at the poles.
        self.assert_shows_directions(faces, 12, 1.5)
        shutil.rmtree(self.folder.file("Skyboxes"))
        one_picture(4, 3, [("-X", 0, 1, False), ("+Z", 1, 1, False), ("+X", 2, 1, False), ("-Z", 3, 1, False),
                           ("+Y", 1, 0, False), ("-Y", 1, 2, False)]).write(self.folder.file("cross.bmp"))
        faces, out = self.imported("cross", "--size", "8", "cross.bmp")
        self.assertEqual(out, "Skyboxes/cross: hcross, faces of 8 pixels\n")
        self.assert_shows_directions(faces, 6, 2)

    def test_each_output_format_loads_in_the_viewer(self):
        FORMS["hcross"]().write(self.folder.file("c.bmp"))
        for fmt, tolerance in (("jpg", 24), ("png", 0), ("bmp", 0), ("tga", 0)):
            with self.subTest(format=fmt):
                status, _, err = import_skybox("--format", fmt, "--name", "S" + fmt, "c.bmp", cwd=self.folder.path)
                self.assertEqual(status, 0, err)
                front = Picture.read(self.folder.file(f"Skyboxes/S{fmt}_Front.{fmt}"))
                for x, y in ((0, 0), (N - 1, 0), (N // 2, N // 2), (0, N - 1)):
                    want = colour_of(face_direction("+Z", 2 * (x + 0.5) / N - 1, 2 * (y + 0.5) / N - 1))
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(front.get(x, y), want)), tolerance)


if __name__ == "__main__":
    main()
