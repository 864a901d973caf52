"""KTX2 and DDS cube maps as readers written by others see them: ktx-parse
(npm) for KTX2 (header, key/value data, descriptor and the level bytes,
unpacked with the zstd command), oiiotool for the 8-bit DDS (its fields and
pixels), a reading of the DDS layout by hand for half floats; and the
writer's file replaced whole or not at all when a write, sync or rename
fails (strace injects the failures)."""

import json
import math
import os
import struct
import subprocess
import unittest

from xharness import SOURCE_DIR, WorkFolder, bin_path, main

PROBE = "cube_file_probe"
NPM = os.path.join(SOURCE_DIR, "tests", "npm")


def probe(*args, check=True):
    res = subprocess.run([bin_path(PROBE), *map(str, args)], capture_output=True, text=True, timeout=120)
    if check and res.returncode != 0:
        raise AssertionError(f"{PROBE} {args} failed: {res.stderr}")
    return res


def expected_faces(folder, level, faces, hdr):
    """The faces of a level as the cube held them: bytes, or lists of floats."""
    out = []
    for f in range(faces):
        with open(os.path.join(folder, f"{level}_{f}.{'f32' if hdr else 'rgb'}"), "rb") as file:
            data = file.read()
        out.append(list(struct.unpack(f"<{len(data) // 4}f", data)) if hdr else data)
    return out


def radiance_half(v):
    """Light as a half: not above zero or NaN to 0, at most 65504."""
    if not v > 0:
        return 0.0
    return min(v, 65504.0)


def shared_exponent(r, g, b):
    """RGB9E5 by the formula of the shared-exponent texture format."""
    most = 511 / 512 * 2 ** 16
    rc, gc, bc = (min(max(0.0, c), most) if c == c else 0.0 for c in (r, g, b))
    top = max(rc, gc, bc)
    exp = max(-16, math.floor(math.log2(top))) + 16 if top > 0 else 0
    if math.floor(top / 2 ** (exp - 24) + 0.5) == 512:
        exp += 1
    m = [math.floor(c / 2 ** (exp - 24) + 0.5) for c in (rc, gc, bc)]
    return struct.pack("<I", m[0] | m[1] << 9 | m[2] << 18 | exp << 27)


def texel_bytes(fmt, face):
    """What a face must be in the file, encoded here, not by our code."""
    if fmt == "rgba8":
        return b"".join(face[i:i + 3] + b"\xff" for i in range(0, len(face), 3))
    out = bytearray()
    for i in range(0, len(face), 3):
        r, g, b = face[i:i + 3]
        if fmt == "rgba16f":
            out += struct.pack("<4e", radiance_half(r), radiance_half(g), radiance_half(b), 1.0)
        elif fmt == "rg16f":
            out += struct.pack("<2e", r, g)
        else:
            out += shared_exponent(r, g, b)
    return bytes(out)


class KtxParseReadsOurFiles(unittest.TestCase):
    CASES = [  # format, zstd, faces, mips, vkFormat, typeSize, texel bytes
        ("rgba8", 0, 6, True, 43, 1, 4),
        ("rgba8", 9, 6, True, 43, 1, 4),
        ("rgba8", 0, 1, False, 43, 1, 4),
        ("rgba16f", 0, 6, True, 97, 2, 8),
        ("rgba16f", 3, 6, True, 97, 2, 8),
        ("rgb9e5", 0, 6, True, 123, 4, 4),
        ("rg16f", 0, 1, True, 83, 2, 4),
    ]

    @classmethod
    def setUpClass(cls):
        if not os.path.isdir(os.path.join(NPM, "node_modules", "ktx-parse")):
            subprocess.run(["npm", "ci", "--prefix", NPM, "--no-audit", "--no-fund", "--quiet"], check=True,
                           capture_output=True, timeout=300)

    def test_every_format_reads_as_written(self):
        for fmt, zstd, faces, mips, vk, type_size, texel in self.CASES:
            with self.subTest(fmt=fmt, zstd=zstd, faces=faces), WorkFolder() as work:
                path, expect, levels_out = work.file("cube.ktx2"), work.file("expect"), work.file("levels")
                os.mkdir(expect), os.mkdir(levels_out)
                size = 16
                probe("write", path, fmt, "--zstd", zstd, "--faces", faces, "--size", size, *(["--mips"] if mips else []),
                      "--key", "zzLast=end", "--key", "Atlas=first", "--expect", expect)
                res = subprocess.run(["node", os.path.join(NPM, "read_ktx2.mjs"), path, levels_out],
                                     capture_output=True, text=True, timeout=120)
                self.assertEqual(res.returncode, 0, res.stderr)
                info = json.loads(res.stdout)
                levels = 5 if mips else 1
                self.assertEqual((info["vkFormat"], info["typeSize"], info["pixelWidth"], info["pixelHeight"]),
                                 (vk, type_size, size, size))
                self.assertEqual((info["pixelDepth"], info["layerCount"], info["faceCount"], info["levelCount"]),
                                 (0, 0, faces, levels))
                self.assertEqual(info["supercompressionScheme"], 2 if zstd else 0)
                self.assertEqual(list(info["keyValue"]), ["Atlas", "KTXwriter", "zzLast"])  # sorted by key
                self.assertEqual(info["keyValue"]["zzLast"], "end")
                self.assertRegex(info["keyValue"]["KTXwriter"], r"^zenivo collection \d+\.\d+\.\d+$")
                dfd = info["dfd"]
                self.assertEqual((dfd["colorModel"], dfd["colorPrimaries"], dfd["bytesPlane0"]), (1, 1, texel))
                self.assertEqual(dfd["transferFunction"], 2 if fmt == "rgba8" else 1)
                self.assertEqual(len(dfd["samples"]), {"rgba8": 4, "rgba16f": 4, "rg16f": 2, "rgb9e5": 6}[fmt])
                for level in sorted({0, levels - 1}):
                    side = size >> level
                    entry = info["levels"][level]
                    self.assertEqual(entry["uncompressedByteLength"], faces * side * side * texel)
                    stored = os.path.join(levels_out, f"level{level}.bin")
                    if zstd:
                        subprocess.run(["zstd", "-q", "-d", "-f", stored, "-o", stored + ".raw"], check=True)
                        stored += ".raw"
                    with open(stored, "rb") as f:
                        data = f.read()
                    want = b"".join(texel_bytes(fmt, face)
                                    for face in expected_faces(expect, level, faces, fmt != "rgba8"))
                    self.assertEqual(len(data), len(want))
                    self.assertTrue(data == want, f"level {level} differs from what was meant")
                if zstd:
                    self.assertLess(info["levels"][0]["byteLength"], info["levels"][0]["uncompressedByteLength"])


def ppm_pixels(path):
    with open(path, "rb") as f:
        blob = f.read()
    # four tokens, then exactly one whitespace byte before the pixels (which
    # may begin with bytes that look like whitespace)
    fields, at = [], 0
    while len(fields) < 4:
        while blob[at:at + 1].isspace():
            at += 1
        end = at
        while not blob[end:end + 1].isspace():
            end += 1
        fields.append(blob[at:end])
        at = end
    magic, width, height, maxval = fields
    assert magic == b"P6" and maxval == b"255", (magic, maxval)
    return int(width), int(height), blob[at + 1:]


class OiiotoolReadsOurDds(unittest.TestCase):
    def info(self, path):
        res = subprocess.run(["oiiotool", "--info", "-v", path], capture_output=True, text=True, timeout=120)
        self.assertEqual(res.returncode, 0, res.stderr)
        return res.stdout

    def level_pixels(self, work, path, level):
        out = work.file(f"level{level}.ppm")
        subprocess.run(["oiiotool", path, "--selectmip", str(level), "--fullpixels", "--ch", "R,G,B", "-d", "uint8",
                        "-o", out], check=True, capture_output=True, timeout=120)
        return ppm_pixels(out)

    def test_cube_map_fields_and_faces(self):
        with WorkFolder() as work:
            path, expect = work.file("cube.dds"), work.file("expect")
            os.mkdir(expect)
            probe("write", path, "rgba8", "--dds", "--mips", "--size", 16, "--expect", expect)
            info = self.info(path)
            self.assertIn("16 x   96, 4 channel, uint8 dds", info)  # six faces one above the other
            self.assertIn('textureformat: "CubeFace Environment"', info)
            self.assertIn('dds:CubeMapSides: "+x -x +y -y +z -z"', info)
            self.assertIn("MIP-map levels:", info)
            width, height, data = self.level_pixels(work, path, 0)
            self.assertEqual((width, height), (16, 96))
            self.assertTrue(data == b"".join(expected_faces(expect, 0, 6, False)), "level 0 differs")

    def test_table_fields_and_every_level(self):
        with WorkFolder() as work:
            path, expect = work.file("table.dds"), work.file("expect")
            os.mkdir(expect)
            probe("write", path, "rgba8", "--dds", "--mips", "--faces", 1, "--size", 16, "--expect", expect)
            info = self.info(path)
            self.assertIn("16 x   16, 4 channel, uint8 dds", info)
            self.assertIn("MIP-map levels: 16x16 8x8 4x4 2x2 1x1", info)
            self.assertIn('textureformat: "Plain Texture"', info)
            for level in range(5):
                width, height, data = self.level_pixels(work, path, level)
                self.assertEqual((width, height), (16 >> level, 16 >> level))
                self.assertTrue(data == expected_faces(expect, level, 1, False)[0], f"level {level} differs")


class HalfFloatDdsByHand(unittest.TestCase):
    """The DX10 form of half-float cube maps, read from the layout itself:
    the header's fields, then each face with all its levels."""

    def test_header_and_texels(self):
        with WorkFolder() as work:
            path, expect = work.file("cube.dds"), work.file("expect")
            os.mkdir(expect)
            probe("write", path, "rgba16f", "--dds", "--mips", "--size", 8, "--expect", expect)
            with open(path, "rb") as f:
                blob = f.read()
            self.assertEqual(blob[:4], b"DDS ")
            size, flags, height, width, pitch, depth, mips = struct.unpack_from("<7I", blob, 4)
            self.assertEqual((size, height, width, pitch, mips), (124, 8, 8, 64, 4))
            self.assertEqual(flags & 0x2100f, 0x2100f)  # caps, height, width, pitch, pixel format, mip count
            pf_size, pf_flags, four_cc = struct.unpack_from("<2I4s", blob, 76)
            self.assertEqual((pf_size, pf_flags, four_cc), (32, 4, b"DX10"))
            caps, caps2 = struct.unpack_from("<2I", blob, 108)
            self.assertEqual(caps, 0x401008)  # texture, complex, mipmap
            self.assertEqual(caps2, 0xfe00)  # cube map with all six faces
            self.assertEqual(struct.unpack_from("<5I", blob, 128), (10, 3, 4, 1, 0))
            at = 148
            for face in range(6):
                for level in range(4):
                    want = texel_bytes("rgba16f", expected_faces(expect, level, 6, True)[face])
                    self.assertTrue(blob[at:at + len(want)] == want, f"face {face} level {level}")
                    at += len(want)
            self.assertEqual(at, len(blob))


def traced(args, inject):
    cmd = ["strace", "-f", "-qq", "-o", os.devnull, "-e", "inject=" + inject, bin_path(PROBE), *map(str, args)]
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120)


class WrittenWholeOrNotAtAll(unittest.TestCase):
    def test_a_failure_leaves_the_old_file(self):
        cases = [  # injection, the system's reason
            # the file's first write (stdio buffers everything before it), not the message's
            ("write:error=ENOSPC:when=1", "No space left on device"),
            ("fsync:error=EIO", "Input/output error"),
            ("rename:error=EXDEV", "Invalid cross-device link"),
        ]
        for inject, reason in cases:
            with self.subTest(inject=inject), WorkFolder() as work:
                path = work.file("sky.ktx2")
                with open(path, "wb") as f:
                    f.write(b"the old file")
                res = traced(["write", path, "rgba8", "--size", 64, "--mips"], inject)
                self.assertEqual(res.returncode, 1, res.stderr)
                self.assertIn(reason, res.stderr)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"the old file")
                self.assertEqual(os.listdir(work.path), ["sky.ktx2"])  # no temporary file left

    def test_success_replaces_with_the_umask_honoured(self):
        with WorkFolder() as work:
            path = work.file("sky.ktx2")
            with open(path, "wb") as f:
                f.write(b"old")
            old = os.umask(0o027)
            try:
                probe("write", path, "rgba8", "--size", 4)
            finally:
                os.umask(old)
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o640)
            self.assertEqual(os.listdir(work.path), ["sky.ktx2"])
            self.assertIn("levels 1 faces 6 size 4 x 4 8-bit", probe("read", path).stdout)

    def test_a_missing_folder_is_named(self):
        with WorkFolder() as work:
            res = probe("write", work.file("no/such/sky.ktx2"), "rgba8", check=False)
            self.assertEqual(res.returncode, 1)
            self.assertIn("no/such/sky.ktx2: No such file or directory", res.stderr)


class RefusedFilesAreNamed(unittest.TestCase):
    def test_refusals(self):
        with WorkFolder() as work:
            bc7 = bytearray(b"\xabKTX 20\xbb\r\n\x1a\n" + bytes(68))
            struct.pack_into("<I", bc7, 12, 145)
            cases = [
                (work.write("bc7.ktx2", bytes(bc7)), "bc7.ktx2: BC7 block-compressed texels (vkFormat 145) are not read"),
                (work.write("short.dds", b"DDS \x7c"), "short.dds: the file ends inside the DDS header"),
                (work.write("notes.txt", b"hello"), "notes.txt: neither a KTX2 nor a DDS file"),
                (work.path, "not a regular file"),
            ]
            for path, reason in cases:
                res = probe("read", path, check=False)
                self.assertEqual(res.returncode, 1)
                self.assertIn(reason, res.stderr)


if __name__ == "__main__":
    main()
