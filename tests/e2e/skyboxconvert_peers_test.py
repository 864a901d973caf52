"""skyboxconvert's cube maps as readers written by others see them: its
KTX2 files through ktx-parse (npm), its DDS files through oiiotool. A cross
of faces whose colours code their directions goes in; the header fields and
every face's pixels, in the files' face order, must be what the cross held."""

import json
import math
import os
import struct
import subprocess
import unittest

from xharness import SOURCE_DIR, WorkFolder, main
from skyboximport_common import STRIP_ORDER, Picture, coded_face
from skyboxconvert_common import convert
from cube_files_test import ppm_pixels

N = 16
NPM = os.path.join(SOURCE_DIR, "tests", "npm")


def face_bytes(face):
    return b"".join(bytes(p) for row in face.rows for p in row)


def srgb_decode(v):
    v /= 255
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


class Peers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        cls.faces = [coded_face(f, N) for f in STRIP_ORDER]  # +X, -X, +Y, -Y, +Z, -Z
        cross = Picture(4 * N, 3 * N)
        for face, column, row in [(1, 0, 1), (4, 1, 1), (0, 2, 1), (5, 3, 1), (2, 1, 0), (3, 1, 2)]:
            cross.paste(cls.faces[face], column * N, row * N)
        cross.write(cls.folder.file("cross.bmp"))
        if not os.path.isdir(os.path.join(NPM, "node_modules", "ktx-parse")):
            subprocess.run(["npm", "ci", "--prefix", NPM, "--no-audit", "--no-fund", "--quiet"], check=True,
                           capture_output=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def converted(self, *args):
        status, _, err = convert("--force", "cross.bmp", *args, cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        return self.folder.file(args[-1])

    def ktx_parse(self, path):
        levels = path + ".levels"
        os.makedirs(levels, exist_ok=True)
        res = subprocess.run(["node", os.path.join(NPM, "read_ktx2.mjs"), path, levels], capture_output=True,
                             text=True, timeout=120)
        self.assertEqual(res.returncode, 0, res.stderr)
        return json.loads(res.stdout), levels

    def test_ktx2_through_ktx_parse(self):
        # (arguments, vkFormat, texel bytes, levels, zstd)
        cases = [([], 43, 4, 5, False), (["--zstd", "5"], 43, 4, 5, True), (["--no-mips"], 43, 4, 1, False),
                 (["--texel", "rgba16f"], 97, 8, 5, False)]
        for extra, vk, texel, levels, zstd in cases:
            with self.subTest(args=extra):
                info, stored = self.ktx_parse(self.converted(*extra, "o.ktx2"))
                self.assertEqual((info["vkFormat"], info["pixelWidth"], info["pixelHeight"], info["faceCount"],
                                  info["levelCount"], info["layerCount"]), (vk, N, N, 6, levels, 0))
                self.assertEqual(info["supercompressionScheme"], 2 if zstd else 0)
                self.assertEqual(info["dfd"]["transferFunction"], 2 if vk == 43 else 1)
                self.assertEqual(info["levels"][0]["uncompressedByteLength"], 6 * N * N * texel)
                level0 = os.path.join(stored, "level0.bin")
                if zstd:
                    subprocess.run(["zstd", "-q", "-d", "-f", level0, "-o", level0 + ".raw"], check=True)
                    level0 += ".raw"
                with open(level0, "rb") as f:
                    data = f.read()
                if vk == 43:
                    want = b"".join(b"".join(bytes(p) + b"\xff" for row in face.rows for p in row)
                                    for face in self.faces)
                    self.assertTrue(data == want, "the faces differ from the cross's")
                else:
                    halves = struct.unpack(f"<{len(data) // 2}e", data)
                    want = [c for face in self.faces for row in face.rows for p in row
                            for c in (*map(srgb_decode, p), 1.0)]
                    self.assertEqual(len(halves), len(want))
                    worst = max(abs(h - w) / max(w, 1e-3) for h, w in zip(halves, want))
                    self.assertLess(worst, 1e-3)  # a half's rounding, no more

    def test_high_dynamic_range_stays_light(self):
        # An RGBE strip of values it holds exactly, up to 4080: as half
        # floats in the KTX2 (rounded to the nearest), and through --tone
        # none in an 8-bit one, the clamp and the sRGB code alone.
        values = []
        for f in range(6):
            for y in range(N):
                for x in range(N):
                    e = 130 + (x + 3 * y + f) % 11
                    values.append([m * 2.0 ** (e - 136) for m in (128 + (7 * x + f) % 128, (5 * y) % 256, (x * y) % 256)]
                                  + [e])
        rows = bytearray()
        for y in range(N):
            for f in range(6):
                for x in range(N):
                    r, g, b, e = values[(f * N + y) * N + x]
                    rows += bytes(int(round(c / 2.0 ** (e - 136))) for c in (r, g, b)) + bytes([e])
        self.folder.write("strip.hdr", f"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y {N} +X {6 * N}\n".encode() + rows)
        status, out, err = convert("--force", "strip.hdr", "light.ktx2", cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        info, stored = self.ktx_parse(self.folder.file("light.ktx2"))
        self.assertEqual((info["vkFormat"], info["faceCount"], info["pixelWidth"]), (97, 6, N))  # the default
        with open(os.path.join(stored, "level0.bin"), "rb") as f:
            halves = struct.unpack(f"<{6 * N * N * 4}e", f.read())
        want = [h for v in values for h in struct.unpack("<4e", struct.pack("<4e", *v[:3], 1.0))]
        self.assertEqual(list(halves), want)
        status, _, err = convert("--force", "--texel", "rgba8", "--no-mips", "--exposure", "0", "--tone", "none",
                                 "strip.hdr", "eight.ktx2", cwd=self.folder.path)
        self.assertEqual(status, 0, err)
        info, stored = self.ktx_parse(self.folder.file("eight.ktx2"))
        self.assertEqual(info["vkFormat"], 43)
        with open(os.path.join(stored, "level0.bin"), "rb") as f:
            data = f.read()

        def code(v):
            v = min(v, 1.0)
            return int(math.floor((12.92 * v if v < 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055) * 255 + 0.5))
        self.assertTrue(data == bytes(c for v in values for c in (*map(code, v[:3]), 255)), "not the sRGB codes")

    def test_dds_through_oiiotool(self):
        path = self.converted("o.dds")
        info = subprocess.run(["oiiotool", "--info", "-v", path], capture_output=True, text=True, timeout=120)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn(f"{N} x   {6 * N}, 4 channel, uint8 dds", info.stdout)
        self.assertIn('dds:CubeMapSides: "+x -x +y -y +z -z"', info.stdout)
        self.assertIn("MIP-map levels:", info.stdout)
        out = self.folder.file("level0.ppm")
        subprocess.run(["oiiotool", path, "--fullpixels", "--ch", "R,G,B", "-d", "uint8", "-o", out], check=True,
                       capture_output=True, timeout=120)
        width, height, pixels = ppm_pixels(out)
        self.assertEqual((width, height), (N, 6 * N))  # the faces one above the other
        self.assertTrue(pixels == b"".join(face_bytes(face) for face in self.faces), "the faces differ")

if __name__ == "__main__":
    main()
