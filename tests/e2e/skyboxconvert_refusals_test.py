"""What skyboxconvert refuses, on real processes: wrong options end with
status 2 and the usage, inputs it cannot read with status 1; each with a
clear message and the folder exactly as it was. Outputs that are there
stay unless --force."""

import hashlib
import os
import unittest

from xharness import WorkFolder, main
from skyboximport_common import Picture, coded_face, coded_panorama
from skyboxconvert_common import convert


def snapshot(path):
    """Every entry below path with its contents' digest."""
    found = {}
    for root, dirs, files in os.walk(path):
        for n in dirs:
            found[os.path.relpath(os.path.join(root, n), path)] = "folder"
        for n in files:
            with open(os.path.join(root, n), "rb") as f:
                found[os.path.relpath(os.path.join(root, n), path)] = hashlib.sha256(f.read()).hexdigest()
    return found


FACES = ["px", "nx", "py", "ny", "pz", "nz"]
# (arguments, the words the message must hold)
USAGE = [
    ([], "no output given"),
    (["pano.bmp"], "give the input and the output"),
    (["pano.bmp", "pano.bmp", "o.png"], "not 2"),
    (["--size", "0", "pano.bmp", "o.png"], "--size must be"),
    (["--size", "12x", "pano.bmp", "o.png"], "--size must be"),
    (["--size", "5000", "pano.bmp", "o.ktx2"], "--size of faces"),
    (["--yaw", "ninety", "pano.bmp", "o.png"], "--yaw must be"),
    (["--pitch", "400", "pano.bmp", "o.png"], "--pitch must be"),
    (["--texel", "rgb565", "pano.bmp", "o.ktx2"], "--texel must be"),
    (["--texel", "rgb9e5", "pano.bmp", "o.dds"], "rgb9e5 is for .ktx2"),
    (["--zstd", "23", "pano.bmp", "o.ktx2"], "--zstd must be"),
    (["--zstd", "3", "pano.bmp", "o.dds"], "--zstd is for .ktx2"),
    (["--no-mips", "pano.bmp", "o.png"], "for .ktx2 and .dds"),
    (["--layout", "hcross", "pano.bmp", "o.ktx2"], "--layout is for picture outputs"),
    (["--layout", "sphere", "pano.bmp", "o.png"], "--layout must be"),
    (["--names", "nato", "--layout", "faces", "pano.bmp", "f/"], "--names must be"),
    (["--names", "px", "pano.bmp", "o.png"], "are for --layout faces"),
    (["--format", "gif", "--layout", "faces", "pano.bmp", "f/"], "--format must be"),
    (["pano.bmp", "o.gif"], "give OUT a .jpg"),
    (["--skybox", "Sky", "pano.bmp", "o.png"], "give no IN"),
    (["--skybox", "../up", "o.png"], "--skybox"),
    (["--from", "Skyboxes", "pano.bmp", "o.png"], "--from goes with --skybox"),
    (["--exposure", "1", "pano.bmp", "o.png"], "--exposure and --tone are for high-dynamic-range"),
    (["--exposure", "1", "light.hdr", "o.exr"], "are for 8-bit outputs"),
    (["--bogus", "pano.bmp", "o.png"], "bogus"),
    (["--layout", "faces", "--names", "viewer", *[f"{n}.bmp" for n in FACES], "out/"], "cannot name the skybox"),
]
# (arguments, the words the message must hold): inputs that cannot be read
BAD_FILES = [
    (["missing.png", "o.png"], "missing.png"),
    (["empty.png", "o.png"], "empty.png"),
    (["broken.png", "o.png"], "broken.png"),
    (["wide.bmp", "o.ktx2"], "fits no form"),
    (["cut.ktx2", "o.png"], "cut.ktx2"),
    (["cut.dds", "o.png"], "cut.dds"),
    (["empty.ktx2", "o.png"], "empty.ktx2: neither a KTX2 nor a DDS file"),
    (["empty.DDS", "o.png"], "empty.DDS: neither a KTX2 nor a DDS file"),
    (["--input-layout", "hcross", "pano.bmp", "o.png"], "is not the size of a hcross"),
    (["pano.bmp", "nowhere/o.png"], "nowhere"),
    (["--layout", "faces", "pano.bmp", "nowhere/sky"], "nowhere"),
    (["--skybox", "Nothing", "o.png"], "no skybox Nothing"),
    ([*[f"odd/s_{n}.bmp" for n in FACES], "o.ktx2"], "but odd/s_px.bmp is 8 x 8"),
    (["--size", "16384", "pano.bmp", "o.png"], "larger than"),
]


class Refusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        f = cls.folder.file
        coded_panorama(64, 32).write(f("pano.bmp"))
        Picture(30, 20).write(f("wide.bmp"))
        os.makedirs(f("f"))
        os.makedirs(f("out"))
        os.makedirs(f("Skyboxes"))
        os.makedirs(f("odd"))
        for face, name in zip(["+X", "-X", "+Y", "-Y", "+Z", "-Z"], FACES):
            coded_face(face, 8).write(f(f"{name}.bmp"))
            coded_face(face, 4 if name == "nz" else 8).write(f(f"odd/s_{name}.bmp"))
        cls.folder.write("empty.png", b"")
        cls.folder.write("empty.ktx2", b"")
        cls.folder.write("empty.DDS", b"")
        cls.folder.write("broken.png", b"\x89PNG\r\n\x1a\n not really")
        cls.folder.write("light.hdr", b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n" + bytes([128, 128, 128, 129]) * 2)
        for cube in ("good.ktx2", "good.dds"):
            status, _, err = convert("pano.bmp", cube, cwd=cls.folder.path)
            assert status == 0, err
            with open(f(cube), "rb") as whole:
                data = whole.read()
            cls.folder.write("cut" + cube[4:], data[: len(data) // 2])
            os.remove(f(cube))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def refused(self, args, words, status):
        before = snapshot(self.folder.path)
        got, out, err = convert(*args, cwd=self.folder.path)
        self.assertEqual(got, status, err)
        self.assertEqual(out, "")
        self.assertIn(words, err)
        self.assertTrue(err.startswith("skyboxconvert: "), err)
        self.assertEqual(snapshot(self.folder.path), before)

    def test_wrong_options_show_the_usage(self):
        for args, words in USAGE:
            with self.subTest(args=args):
                self.refused(args, words, 2)

    def test_bad_files_are_not_written(self):
        for args, words in BAD_FILES:
            with self.subTest(args=args):
                self.refused(args, words, 1)

    def test_outputs_that_are_there_stay_unless_forced(self):
        self.folder.write("taken.png", b"mine")
        self.refused(["pano.bmp", "taken.png"], "taken.png is there already (--force replaces it)", 2)
        self.folder.write("f/sky_nz.png", b"mine")
        self.refused(["--layout", "faces", "--format", "png", "pano.bmp", "f/sky"], "f/sky_nz.png is there", 2)
        status, out, err = convert("--force", "pano.bmp", "taken.png", cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        self.assertEqual(Picture.read(self.folder.file("taken.png")).width, 64)
        os.remove(self.folder.file("taken.png"))
        os.remove(self.folder.file("f/sky_nz.png"))

    def test_a_failure_while_moving_puts_everything_back(self):
        # The fifth name is a folder: the four faces before it are in place
        # by then, and must give way to the old files again.
        os.makedirs(self.folder.file("g/sky_pz.png/inside"))
        for name in ("px", "nx", "py", "ny", "nz"):
            self.folder.write(f"g/sky_{name}.png", b"old " + name.encode())
        self.folder.write("g/o.png/inside", b"")
        for args in (["--force", "--layout", "faces", "--format", "png", "pano.bmp", "g/sky"],
                     ["--force", "pano.bmp", "g/o.png"]):
            with self.subTest(args=args):
                self.refused(args, "nothing written", 1)

if __name__ == "__main__":
    main()
