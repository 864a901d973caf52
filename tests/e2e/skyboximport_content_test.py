"""skyboximport takes a picture by what it holds, not by its name: a JPEG,
PNG, BMP, Radiance or OpenEXR panorama named with another extension or none
gives the very faces its rightly named copy gives. TGA, which has no
signature, is taken by the extension .tga only."""

import os
import shutil
import unittest

from xharness import WorkFolder, main, run_tool
from skyboximport_common import coded_panorama, import_skybox


class ByContent(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        f = cls.folder.file
        coded_panorama(64, 32).write(f("pano.bmp"))
        run_tool("texsamples", "quadrants", 64, 32, f("pano.jpg"))
        run_tool("earthmaps", f("pano.png"), f("night.png"), 64, 32)
        run_tool("hdrsample", "bands", 64, 32, f("pano.hdr"))
        run_tool("hdrsample", "bands", 64, 32, f("pano.exr"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def faces(self, source, name):
        """The six face files skyboximport writes from source, as bytes."""
        out = f"Out_{name}"
        status, _, err = import_skybox("--output", out, "--name", name, "--format", "bmp", source,
                                       cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        files = sorted(os.listdir(self.folder.file(out)))
        self.assertEqual(len(files), 6, files)
        faces = []
        for n in files:
            with open(self.folder.file(f"{out}/{n}"), "rb") as face:
                faces.append(face.read())
        return faces

    def test_a_picture_under_a_wrong_name_or_none_gives_the_same_faces(self):
        cases = [  # the rightly named picture, its copies under other names
            ("pano.jpg", ["jpeg-in.png", "jpeg-in.bmp", "jpeg-nameless"]),
            ("pano.png", ["png-in.jpg", "png-in.tga"]),
            ("pano.bmp", ["bmp-in.png", "bmp-nameless"]),
            ("pano.hdr", ["rgbe-in.exr", "rgbe-in.jpg"]),
            ("pano.exr", ["exr-in.hdr", "exr-in.png"]),
        ]
        for source, copies in cases:
            want = self.faces(source, "Want" + source.replace(".", ""))
            for copy in copies:
                with self.subTest(copy):
                    shutil.copyfile(self.folder.file(source), self.folder.file(copy))
                    self.assertEqual(self.faces(copy, "Got" + copy.replace(".", "").replace("-", "")), want)

    def test_tga_is_known_by_its_extension_only(self):
        coded_panorama(64, 32).write(self.folder.file("pano.tga"))
        self.assertEqual(self.faces("pano.tga", "Tga"), self.faces("pano.bmp", "Bmp"))
        shutil.copyfile(self.folder.file("pano.tga"), self.folder.file("tga-in.png"))
        status, _, err = import_skybox("--output", "T", "tga-in.png", cwd=self.folder.path)
        self.assertEqual(status, 2, err)
        self.assertIn("tga-in.png: PNG: ", err)

if __name__ == "__main__":
    main()
