"""High-dynamic-range panoramas (Radiance .hdr and OpenEXR .exr, written by
hdrsample) through skyboximport, on real processes: known light comes out
as exposure, tone curve and sRGB would make it, the automatic exposure
brings the sky's log-average luminance to 0.18, and bad files are refused
with status 2 in bounded memory."""

import math
import os
import resource
import subprocess
import sys
import unittest

from xharness import WorkFolder, bin_path, main
from skyboximport_common import VIEWER, Picture, face_direction, import_skybox

WIDTH, HEIGHT = 512, 256  # faces of a quarter of the width: resampling near the identity
BANDS = [(0.0625, 0.125, 0.25), (0.5, 0.75, 1.0), (3.0, 1.5, 0.375), (12.0, 6.0, 2.0),
         (0.01171875, 0.0234375, 0.046875)]  # hdrsample's bands, top to bottom
GRADIENT_GREY = 37 * (0.2126 * 0.8 + 0.7152 + 0.0722 * 1.2)  # the gradient's log-average luminance


def tone(value, ev, curve):
    x = value * 2 ** ev
    if x <= 0:
        return 0
    if curve == "filmic":
        x = x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14)
    x = min(x, 1.0)
    s = 12.92 * x if x < 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055
    return math.floor(s * 255 + 0.5)


def linear(byte):
    s = byte / 255
    return s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4


def faces(folder, name):
    """(cube face, picture) of each written face."""
    return [(cube, Picture.read(folder.file(f"Skyboxes/{name}{suffix}.png"))) for suffix, cube in VIEWER.items()]


def pixel_directions(n):
    for y in range(n):
        for x in range(n):
            yield x, y, 2 * (x + 0.5) / n - 1, 2 * (y + 0.5) / n - 1


def peak_run(*args):
    """(status, peak resident memory in MB) of one run of skyboximport."""
    code = ("import resource, subprocess, sys\n"
            "r = subprocess.run(sys.argv[1:], capture_output=True)\n"
            "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code, bin_path("skyboximport"), *args], capture_output=True,
                         text=True, check=True, timeout=300).stdout.split()
    return int(out[0]), int(out[1]) / 1024


class HighDynamicRange(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        for kind, ext in [("bands", "hdr"), ("bands", "exr"), ("gradient", "hdr"), ("gradient", "exr"),
                          ("spoiled", "exr"), ("nan", "exr")]:
            subprocess.run([bin_path("hdrsample"), kind, str(WIDTH), str(HEIGHT), cls.folder.file(f"{kind}.{ext}")],
                           check=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_import(self, *args):
        status, out, err = import_skybox("--force", "--format", "png", *args, cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        return out, err

    def test_known_light_comes_out_exactly(self):
        margin = 3 * math.pi / HEIGHT  # three panorama rows from a band's edge
        for source in ["bands.hdr", "bands.exr"]:
            for ev, curve in [(0, "filmic"), (0, "none"), (-2.5, "filmic"), (3, "none")]:
                with self.subTest(source=source, exposure=ev, tone=curve):
                    out, _ = self.run_import("--name", "Bands", "--exposure", str(ev), "--tone", curve, source)
                    self.assertIn(f"faces of {WIDTH // 4} pixels, exposure {ev:+.3f} EV", out)
                    checked = 0
                    for cube, pic in faces(self.folder, "Bands"):
                        for x, y, a, b in pixel_directions(pic.width):
                            latitude = math.asin(face_direction(cube, a, b)[1])
                            edge = (math.pi / 2 - latitude) / (math.pi / len(BANDS))
                            if abs(edge - round(edge)) * math.pi / len(BANDS) < margin:
                                continue
                            want = [tone(v, ev, curve) for v in BANDS[int(edge)]]
                            got = pic.get(x, y)
                            if any(abs(g - w) > 1 for g, w in zip(got, want)):
                                self.fail(f"{cube} ({x}, {y}): {got}, want {want}")
                            checked += 1
                    self.assertGreater(checked, 5 * pic.width ** 2)

    def test_automatic_exposure_brings_the_log_average_to_middle_grey(self):
        for source in ["gradient.hdr", "gradient.exr"]:
            with self.subTest(source):
                out, _ = self.run_import("--name", "Gradient", "--tone", "none", source)
                ev = float(out.split("exposure ")[1].split(" EV")[0])
                self.assertAlmostEqual(ev, math.log2(0.18 / GRADIENT_GREY), delta=0.02)
                logs = weights = 0
                for _, pic in faces(self.folder, "Gradient"):
                    for x, y, a, b in pixel_directions(pic.width):
                        r, g, b_ = (linear(v) for v in pic.get(x, y))
                        w = (1 + a * a + b * b) ** -1.5
                        logs += w * math.log(0.2126 * r + 0.7152 * g + 0.0722 * b_)
                        weights += w
                self.assertAlmostEqual(math.exp(logs / weights) / 0.18, 1, delta=0.01)

    def test_invalid_values_are_black_and_counted(self):
        _, err = self.run_import("--name", "Spoiled", "spoiled.exr")
        self.assertEqual(err, "skyboximport: 3 pixels held NaN, infinite or negative values; those values are taken as 0\n")

    def test_bad_files_are_refused_in_bounded_memory(self):
        f = self.folder
        big = f.file("big.exr")
        subprocess.run([bin_path("hdrsample"), "bands", "4096", "2048", big], check=True)
        status, whole = peak_run("--output", f.file("Big"), big)
        self.assertEqual(status, 0)
        for name in ["bands.hdr", "big.exr"]:
            with open(f.file(name), "rb") as src:
                data = src.read()
            f.write("cut-" + name, data[:len(data) // 20])
        f.write("wrong.hdr", b"P6\n512 256\n255\n" + bytes(1000))
        f.write("wrong.exr", b"\x76\x2f\x31\x02" + bytes(100))
        f.write("huge.hdr", b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 16384\n" + bytes(4096))
        cases = [  # file, a phrase of the message
            ("cut-bands.hdr", "cut-bands.hdr: "),
            ("cut-big.exr", "cut-big.exr: "),
            ("wrong.hdr", "neither a Radiance (.hdr) nor an OpenEXR (.exr) picture"),
            ("wrong.exr", "neither a Radiance"),
            ("huge.hdr", "huge.hdr: "),
            ("nan.exr", "every pixel holds a NaN or an infinity"),
        ]
        for name, phrase in cases:
            with self.subTest(name):
                status, out, err = import_skybox("--output", f.file("Refused"), name, cwd=f.path)
                self.assertEqual((status, out), (2, ""), err)
                self.assertIn(phrase, err)
                self.assertFalse(os.path.exists(f.file("Refused")))
                status, peak = peak_run("--output", f.file("Refused"), f.file(name))
                self.assertEqual(status, 2)
                self.assertLess(peak, 48, f"{name}: {peak:.0f} MB (a whole import: {whole:.0f} MB)")
        self.assertGreater(whole, 100)

    def test_exposure_and_tone_are_for_high_dynamic_range_only(self):
        f = self.folder
        Picture(64, 32, (10, 20, 30)).write(f.file("plain.bmp"))
        cases = [  # arguments, a phrase of the message
            (["--exposure", "1", "plain.bmp"], "--exposure and --tone are for high-dynamic-range pictures"),
            (["--tone", "none", "plain.bmp"], "--exposure and --tone are for high-dynamic-range pictures"),
            (["--tone", "linear", "bands.hdr"], "--tone must be filmic or none"),
            (["--exposure", "bright", "bands.hdr"], "--exposure must be a number from -40 to 40"),
            (["--exposure", "99", "bands.hdr"], "--exposure must be a number"),
        ]
        for args, phrase in cases:
            with self.subTest(args):
                status, _, err = import_skybox("--output", f.file("NotHere"), *args, cwd=f.path)
                self.assertEqual(status, 2)
                self.assertIn(phrase, err)
                self.assertFalse(os.path.exists(f.file("NotHere")))


if __name__ == "__main__":
    main()
