"""OpenEXR panoramas through skyboximport, on real processes: the display
window is the picture and a data window placed in it lands where it says
(pixels it does not cover are 0); files that claim more than their chunks
hold, or whose chunks decode short, are refused in bounded memory."""

import os
import shutil
import subprocess
import unittest

import exr_files
from xharness import WorkFolder, bin_path, main
from skyboximport_common import VIEWER, Picture, import_skybox
from skyboximport_hdr_test import peak_run

WIDTH, HEIGHT = 512, 256
OIIOTOOL = shutil.which("oiiotool")
ZIPPED_ZERO = bytes([0x78, 0x9C, 0x63, 0, 0, 0, 1, 0, 1])  # zlib data of one byte of 0


def face_pictures(folder, name):
    return {suffix: Picture.read(folder.file(f"Skyboxes/{name}{suffix}.png")).rows for suffix in VIEWER}


@unittest.skipUnless(OIIOTOOL, "oiiotool (openimageio-tools) is not installed")
class Windows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        subprocess.run([bin_path("hdrsample"), "gradient", str(WIDTH), str(HEIGHT), cls.folder.file("master.exr")],
                       check=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def oiiotool(self, *args):
        subprocess.run([OIIOTOOL, *args], cwd=self.folder.path, check=True, capture_output=True)

    def faces_of(self, source):
        name = os.path.splitext(source)[0].replace("-", "")
        status, out, err = import_skybox("--force", "--format", "png", "--name", name, "--tone", "none",
                                         "--exposure", "-7.5", source, cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        self.assertIn("equirect, faces of 128 pixels", out)
        return face_pictures(self.folder, name)

    def test_the_data_window_lands_where_the_display_window_says(self):
        full = f"--fullsize {WIDTH}x{HEIGHT}+0+0".split()
        cases = [  # name, what makes the data window from the master
            ("moved", ["--origin", "+100+50"]),
            ("inner", ["--resize", "200x100", "--origin", "+150+60"]),
            ("around", ["--origin", "-40-20"]),
        ]
        master = self.faces_of("master.exr")
        for name, making in cases:
            with self.subTest(name):
                self.oiiotool("master.exr", *making, *full, "-d", "half", "-o", f"{name}.exr")
                # The same picture with its data window made the display window: 0 where nothing was.
                self.oiiotool(f"{name}.exr", "--croptofull", "-d", "half", "-o", f"{name}-whole.exr")
                got, want = self.faces_of(f"{name}.exr"), self.faces_of(f"{name}-whole.exr")
                self.assertNotEqual(got, master)
                for suffix in VIEWER:
                    self.assertEqual(got[suffix], want[suffix], suffix)
        # Where the data window leaves the picture uncovered, the light is 0: the sky
        # straight up (the panorama's top 50 rows) is black.
        moved = self.faces_of("moved.exr")
        centre = [row[56:72] for row in moved["_Top"][56:72]]
        self.assertEqual({p for row in centre for p in row}, {(0, 0, 0)})
        self.assertNotIn((0, 0, 0), {p for row in master["_Top"][56:72] for p in row[56:72]})


@unittest.skipUnless(OIIOTOOL, "oiiotool (openimageio-tools) is not installed")
class Light(unittest.TestCase):
    def setUp(self):
        self.folder = WorkFolder()

    def tearDown(self):
        self.folder.cleanup()

    def test_what_is_said_of_values_and_exposure(self):
        cases = [  # name, colour, pixel type, standard error, how the standard output line ends
            ("tiny", "-0.00004,0.3,0.2", "half", "", r", exposure -0\.\d{3} EV\n"),
            ("negative", "-0.05,0.3,0.2", "half",
             "skyboximport: 131072 pixels held NaN, infinite or negative values; those values are taken as 0\n",
             r", exposure -0\.\d{3} EV\n"),
            ("dark", "1e-30,1e-30,1e-30", "float", "",
             r", exposure \+40\.000 EV \(the automatic exposure, \+97\.\d{3} EV, clamped to the limit\)\n"),
            ("bright", "1e38,1e38,1e38", "float", "",
             r", exposure -40\.000 EV \(the automatic exposure, -128\.\d{3} EV, clamped to the limit\)\n"),
            ("grey", "0.5,0.5,0.5", "half", "", r", exposure -1\.474 EV\n"),
        ]
        for name, colour, pixel, want_err, want_end in cases:
            with self.subTest(name):
                subprocess.run([OIIOTOOL, "--pattern", f"constant:color={colour}", f"{WIDTH}x{HEIGHT}", "3",
                                "-d", pixel, "-o", self.folder.file(f"{name}.exr")], check=True, capture_output=True)
                status, out, err = import_skybox("--force", "--output", self.folder.file("Out"), f"{name}.exr",
                                                 cwd=self.folder.path)
                self.assertEqual(status, 0, err)
                self.assertEqual(err, want_err)
                self.assertRegex(out, "faces of 128 pixels" + want_end + "$")


class ShortChunks(unittest.TestCase):
    def setUp(self):
        self.folder = WorkFolder()

    def tearDown(self):
        self.folder.cleanup()

    def test_files_that_claim_more_than_they_hold_are_refused_in_bounded_memory(self):
        f = self.folder
        runs = exr_files.rle_runs(0x3C, 3)  # 384 bytes of a tile of millions
        cases = [  # file, bytes, a phrase of the message, the most MB it may take
            ("tiles.exr", exr_files.tiled(8192, 4096, 1024, runs), "is too large", 48),
            ("tall.exr", exr_files.tiled(8192, 6144, 1024, runs), "is too large", 48),
            ("wide.exr", exr_files.tiled(4194304, 16, 1024, runs), "is too large", 48),
            # Within the pixel rule, but more than run-length chunks of these sizes can hold.
            ("few-bytes.exr", exr_files.tiled(4096, 2048, 1024, runs), "its 4096 x 2048 pixels take", 48),
            # A panorama of 16 x 8 pixels in a data window a million wide, from a few bytes.
            ("wide-data.exr", exr_files.scanlines((0, 0, 983039, 15), (0, 0, 15, 7), 16, ZIPPED_ZERO),
             "its 983040 x 16 pixels take", 48),
            # Room enough in the file, but each chunk decodes to a few hundred bytes of millions.
            ("short.exr", exr_files.tiled(4096, 2048, 1024, runs, pad=800_000), "decodes to fewer pixels", 120),
            ("short-zip.exr", exr_files.tiled(2048, 1024, 256, ZIPPED_ZERO, exr_files.ZIP,
                                              pad=20_000), "decodes to fewer pixels", 120),
            ("square.exr", exr_files.tiled(4096, 4096, 1024, runs, pad=1_600_000), "fits no form", 48),
        ]
        for name, data, phrase, most in cases:
            with self.subTest(name):
                f.write(name, data)
                status, out, err = import_skybox("--output", f.file("Refused"), name, cwd=f.path)
                self.assertEqual((status, out), (2, ""), err)
                self.assertIn(phrase, err)
                self.assertTrue(err.isprintable() or err.endswith("\n") and err[:-1].isprintable(), err)
                self.assertFalse(os.path.exists(f.file("Refused")))
                status, peak = peak_run("--output", f.file("Refused"), f.file(name))
                self.assertEqual(status, 2)
                self.assertLess(peak, most, f"{name}: {peak:.0f} MB")


if __name__ == "__main__":
    main()
