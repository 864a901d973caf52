"""The tools behind daynight's pictures: rawconvert (JPEG or PNG to a raw RGB
file of a given size) and the sample-data script."""

import os
import struct
import subprocess
import unittest
import zlib

from xharness import SOURCE_DIR, WorkFolder, bin_path, run_tool

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


def png(width, height, rows, colour_type=2):
    """A PNG of 8-bit RGB (colour type 2) or grey (0) rows, top row first."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def flat(*pixels):
    return [c for p in pixels for c in p]


def convert(*args):
    return subprocess.run([bin_path("rawconvert"), *map(str, args)], capture_output=True, text=True, timeout=60)


class RawConvert(unittest.TestCase):
    def setUp(self):
        self.folder = WorkFolder()

    def tearDown(self):
        self.folder.cleanup()

    def raw(self, picture, width, height):
        src = self.folder.write("in", picture)
        out = self.folder.file("out.raw")
        res = convert(src, out, width, height)
        self.assertEqual(res.returncode, 0, res.stderr)
        with open(out, "rb") as f:
            return f.read()

    def test_rows_are_written_bottom_first(self):
        picture = png(3, 2, [flat(RED, GREEN, BLUE), flat(WHITE, (1, 2, 3), (0, 0, 0))])
        self.assertEqual(self.raw(picture, 3, 2), bytes(flat(WHITE, (1, 2, 3), (0, 0, 0), RED, GREEN, BLUE)))

    def test_pictures_are_scaled_to_the_size_asked(self):
        halves = png(4, 2, [flat(RED, RED, BLUE, BLUE)] * 2)
        self.assertEqual(self.raw(halves, 2, 1), bytes(flat(RED, BLUE)))
        self.assertEqual(self.raw(halves, 8, 3), bytes(flat(RED, RED, RED, (191, 0, 64), (64, 0, 191), BLUE, BLUE, BLUE) * 3))
        grey = png(2, 1, [[0x40, 0x80]], colour_type=0)
        self.assertEqual(self.raw(grey, 2, 1), bytes(flat((0x40,) * 3, (0x80,) * 3)))

    def test_jpeg_and_png_of_one_picture_agree(self):
        run_tool("earthmaps", self.folder.file("day.jpg"), self.folder.file("night.png"), 256, 128)
        run_tool("earthmaps", self.folder.file("day.png"), self.folder.file("night.jpg"), 256, 128)
        for name in ["day", "night"]:
            results = []
            for ext in ["jpg", "png"]:
                out = self.folder.file(f"{name}-{ext}.raw")
                run_tool("rawconvert", self.folder.file(f"{name}.{ext}"), out, 1024, 512)
                with open(out, "rb") as f:
                    results.append(f.read())
            self.assertEqual([len(r) for r in results], [1024 * 512 * 3] * 2)
            difference = sum(abs(a - b) for a, b in zip(*results)) / len(results[0])
            self.assertLess(difference, 4, name)

    def test_bad_input_is_refused_with_a_reason(self):
        good = self.folder.write("good.png", png(2, 2, [flat(RED, RED)] * 2))
        text = self.folder.write("notes.png", b"just some words\n")
        cut_png = self.folder.write("cut.png", png(64, 64, [flat(RED) * 64] * 64)[:60])
        bad_jpeg = self.folder.write("bad.jpg", b"\xff\xd8\xff\xe0" + b"\x00\x10garbage" * 20)
        out = self.folder.file("out.raw")
        cases = [
            ([], 2, "usage: rawconvert"),
            ([good, out, 0, 4], 2, "from 1 to 16384"),
            ([good, out, -3, 4], 2, "from 1 to 16384"),
            ([good, out, "12x", 4], 2, "from 1 to 16384"),
            ([good, out, 4, 16385], 2, "from 1 to 16384"),
            ([self.folder.file("absent.jpg"), out, 4, 4], 1, "cannot open"),
            ([text, out, 4, 4], 1, "neither a JPEG nor a PNG"),
            ([cut_png, out, 4, 4], 1, "cut.png"),
            ([bad_jpeg, out, 4, 4], 1, "bad.jpg"),
            ([good, self.folder.file("no/such/folder/out.raw"), 4, 4], 1, "cannot open"),
        ]
        for args, status, reason in cases:
            res = convert(*args)
            self.assertEqual(res.returncode, status, (args, res.stderr))
            self.assertIn(reason, res.stderr, args)
            self.assertNotIn("Sanitizer", res.stderr, args)
        self.assertFalse(os.path.exists(out))


class SampleData(unittest.TestCase):
    def prepare(self, env):
        with WorkFolder() as folder:
            subprocess.run([os.path.join(SOURCE_DIR, "scripts", "prepare", "daynight"), bin_path(""), folder.path],
                           env=dict(os.environ, **env), check=True, timeout=120, capture_output=True)
            sizes, means = [], []
            for name in ["night.raw", "earth.raw"]:
                with open(folder.file(name), "rb") as f:
                    data = f.read()
                sizes.append(len(data))
                means.append(sum(data[::97]) / len(data[::97]))
            return sizes, means

    def test_made_up_maps_when_no_earth_maps_are_installed(self):
        with WorkFolder() as empty:
            sizes, (night, day) = self.prepare({"XPLANET_IMAGES": empty.path})
        self.assertEqual(sizes, [1572864] * 2)
        self.assertLess(night, day / 3)

    @unittest.skipUnless(os.path.exists("/usr/share/xplanet/images/night.jpg"), "xplanet-images is not installed")
    def test_installed_earth_maps(self):
        sizes, (night, day) = self.prepare({})
        self.assertEqual(sizes, [1572864] * 2)
        self.assertLess(night, day / 2)


if __name__ == "__main__":
    unittest.main()
