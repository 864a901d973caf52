"""texdump, the viewer's picture loader on the command line: every fixture
(written by ImageMagick) decodes pixel for pixel as ImageMagick decodes it, in
the loader's row order; refusals and errors come out as texts and exit codes;
broken copies of the fixtures never crash it."""

import concurrent.futures
import os
import random
import struct
import subprocess
import unittest

from xharness import SANITIZER_MARKS, WorkFolder, bin_path

PAM_HEADER = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"


def texdump(path, timeout=60):
    res = subprocess.run([bin_path("texdump"), path], capture_output=True, timeout=timeout)
    return res.returncode, res.stdout, res.stderr.decode("utf-8", "replace")


def parse_pam(blob):
    """(width, height, depth, pixels) of a PAM image."""
    head, _, data = blob.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in head.split(b"\n")[1:] if b" " in line)
    width, height, depth = (int(fields[k]) for k in (b"WIDTH", b"HEIGHT", b"DEPTH"))
    return width, height, depth, data[:width * height * depth]


def magick_rgba(path):
    """ImageMagick's own decoding: rows top first, R, G, B, A."""
    res = subprocess.run(["convert", path, "-alpha", "on", "-depth", "8", "pam:-"],
                         capture_output=True, check=True, timeout=60)
    width, height, depth, data = parse_pam(res.stdout)
    assert depth == 4, depth
    return width, height, [data[y * width * 4:(y + 1) * width * 4] for y in range(height)]


def source_picture(folder, name, width, height, colours=None):
    """A PPM of distinct colours (or a few, for palette files)."""
    data = bytearray()
    for y in range(height):
        for x in range(width):
            if colours:
                data += bytes(colours[(x + 2 * y) % len(colours)])
            else:
                data += bytes(((x * 37 + y * 11) % 256, (x * 5 + y * 60) % 256, (255 - x * 30 - y * 7) % 256))
    return folder.write(name, b"P6\n%d %d\n255\n" % (width, height) + bytes(data))


def convert(*args):
    subprocess.run(["convert", *map(str, args)], check=True, capture_output=True, timeout=60)


def patch(path, offset, fmt, value):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(struct.pack(fmt, value))


def field(path, offset, fmt):
    with open(path, "rb") as f:
        f.seek(offset)
        return struct.unpack(fmt, f.read(struct.calcsize(fmt)))[0]


def flip_to_top_down(path):
    """A bottom-up 24-bit BMP rewritten with its rows top first and a negative height."""
    with open(path, "rb") as f:
        blob = bytearray(f.read())
    offset, width, height = struct.unpack_from("<I", blob, 10)[0], *struct.unpack_from("<ii", blob, 18)
    stride = (width * 3 + 3) // 4 * 4
    rows = [blob[offset + y * stride: offset + (y + 1) * stride] for y in range(height)]
    blob[offset:offset + stride * height] = b"".join(reversed(rows))
    struct.pack_into("<i", blob, 22, -height)
    with open(path, "wb") as f:
        f.write(blob)


FEW = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0), (17, 34, 51),
       (200, 100, 50), (1, 2, 3), (90, 180, 240), (128, 128, 128), (250, 5, 130)]

# name, source size, colours, convert arguments before the output, output format prefix,
# (offset, format, value) headers the file must have, patches, texdump row 0 is
# ImageMagick's (top) row 0, alpha compared (else 255 expected).
FIXTURES = [
    ("bmp24_w1.bmp", (1, 3), None, [], "BMP3:", [(28, "<H", 24)], [], False, False),
    ("bmp24_w3.bmp", (3, 2), None, [], "BMP3:", [(28, "<H", 24)], [], False, False),
    ("bmp24_w5.bmp", (5, 4), None, [], "BMP3:", [(28, "<H", 24)], [], False, False),
    ("bmp24_top_down.bmp", (5, 3), None, [], "BMP3:", [(28, "<H", 24)], ["top-down"], True, False),
    ("bmp32_comp0.bmp", (7, 5), None, ["-alpha", "set", "-define", "bmp3:alpha=true"], "BMP3:",
     [(28, "<H", 32), (30, "<I", 0)], [], False, False),
    ("bmp32_comp3.bmp", (7, 5), None, ["-alpha", "set"], "BMP:", [(28, "<H", 32), (30, "<I", 3)], [], False, False),
    ("bmp16_565.bmp", (7, 5), None, ["-define", "bmp:subtype=RGB565"], "BMP:",
     [(28, "<H", 16), (30, "<I", 3), (54, "<I", 0xF800)], [], False, False),
    ("bmp16_555_comp0.bmp", (7, 5), None, ["-define", "bmp:subtype=RGB555"], "BMP:", [(28, "<H", 16)],
     [(30, "<I", 0)], False, False),
    ("bmp8_256.bmp", (7, 5), None, ["-type", "palette", "-compress", "none"], "BMP3:",
     [(28, "<H", 8), (46, "<I", 256)], [], False, False),
    ("bmp8_used0.bmp", (7, 5), None, ["-type", "palette", "-compress", "none"], "BMP3:",
     [(28, "<H", 8), (46, "<I", 256)], [(46, "<I", 0)], False, False),
    ("bmp4_w7.bmp", (7, 5), FEW, ["-type", "palette", "-compress", "none"], "BMP3:", [(28, "<H", 4)], [], False,
     False),
    ("bmp4_w5.bmp", (5, 2), FEW, ["-type", "palette", "-compress", "none"], "BMP3:", [(28, "<H", 4)], [], False,
     False),
    # ImageMagick keeps a TGA's rows in file order as the loader does (the
    # origin bits are only a tag to it), so row 0 is its row 0.
    ("tga24.tga", (7, 5), None, ["-type", "truecolor"], "TGA:", [(2, "B", 2), (16, "B", 24)], [], True, False),
    ("tga32.tga", (7, 5), None, ["-alpha", "set", "-channel", "A", "-fx", "(i+j)/12", "+channel",
                                 "-type", "truecolormatte"], "TGA:", [(16, "B", 32)], [], True, True),
    ("tga32_id5.tga", (4, 3), None, ["-alpha", "set", "-set", "comment", "hello", "-type", "truecolormatte"], "TGA:",
     [(0, "B", 5), (16, "B", 32)], [], True, True),
    ("rgb.png", (3, 2), None, [], "PNG24:", [], [], False, True),
    ("rgb_odd.png", (13, 7), None, [], "PNG24:", [], [], False, True),
    ("palette.png", (7, 5), FEW, [], "PNG8:", [], [], False, True),
    ("grey.png", (9, 4), None, ["-colorspace", "gray"], "PNG:", [], [], False, True),
    ("deep.png", (7, 5), None, ["-depth", "16"], "PNG48:", [], [], False, True),
    ("alpha.png", (7, 5), None, ["-alpha", "set", "-channel", "A", "-fx", "(i*3+j)/30", "+channel"], "PNG32:", [],
     [], False, True),
    ("interlaced.png", (11, 9), None, ["-interlace", "PNG"], "PNG24:", [], [], False, True),
    ("photo.jpg", (37, 23), None, ["-quality", "90"], "JPG:", [], [], False, True),
    ("photo444.jpg", (37, 23), None, ["-quality", "90", "-sampling-factor", "1x1"], "JPG:", [], [], False, True),
    ("grey.jpg", (21, 13), None, ["-colorspace", "gray", "-quality", "90"], "JPG:", [], [], False, True),
    ("progressive.jpg", (37, 23), None, ["-interlace", "JPEG", "-quality", "85"], "JPG:", [], [], False, True),
]


def bmp8_with_16_colours(width, height):
    """An 8-bit BMP whose colours-used field is 16 (ImageMagick writes 4 bits then)."""
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in (FEW + FEW)[:16])
    stride = (width + 3) // 4 * 4
    rows = b"".join(bytes((x * 3 + y) % 16 for x in range(width)).ljust(stride, b"\0") for y in range(height))
    offset = 54 + len(palette)
    return (b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 16, 0)
            + palette + rows)


def make_fixtures(folder):
    paths = [folder.write("bmp8_used16.bmp", bmp8_with_16_colours(7, 3))]
    for name, (w, h), colours, args, prefix, checks, patches, _, _ in FIXTURES:
        src = source_picture(folder, name + ".ppm", w, h, colours)
        out = folder.file(name)
        convert(src, *args, prefix + out)
        for offset, fmt, value in checks:
            assert field(out, offset, fmt) == value, (name, offset, field(out, offset, fmt))
        for p in patches:
            flip_to_top_down(out) if p == "top-down" else patch(out, *p)
        paths.append(out)
    return paths


class TexdumpAgainstImageMagick(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        cls.paths = make_fixtures(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_every_fixture_pixel_for_pixel(self):
        table = [("bmp8_used16.bmp", False, False)] + [(f[0], f[-2], f[-1]) for f in FIXTURES]
        for path, (name, same_order, with_alpha) in zip(self.paths, table):
            with self.subTest(name):
                status, out, err = texdump(path)
                self.assertEqual(status, 0, err)
                width, height, rows = magick_rgba(path)
                self.assertTrue(out.startswith(PAM_HEADER % (width, height)), out[:80])
                self.assertEqual(len(out), len(PAM_HEADER % (width, height)) + width * height * 4)
                pixels = out[len(PAM_HEADER % (width, height)):]
                ours = [pixels[y * width * 4:(y + 1) * width * 4] for y in range(height)]
                theirs = rows if same_order else list(reversed(rows))
                for y in range(height):
                    if not with_alpha:
                        self.assertEqual(ours[y][3::4], b"\xff" * width, f"alpha of row {y}")
                        ours[y] = bytes(b for i, b in enumerate(ours[y]) if i % 4 != 3)
                        theirs[y] = bytes(b for i, b in enumerate(theirs[y]) if i % 4 != 3)
                    self.assertEqual(ours[y].hex(" ", 4), theirs[y].hex(" ", 4), f"row {y}")

    def test_refusals_and_errors(self):
        jpg = self.folder.file("photo.jpg")
        with open(jpg, "rb") as f:
            jpeg = f.read()
        cases = [  # name, content, exit status, second stderr line (after "texdump: NAME: ")
            ("face.jpeg", jpeg, 1, "extension .JPEG has no reader"),
            ("face", jpeg, 1, "no file name extension"),
            ("notpng.png", b"not a picture at all", 1, "PNG: "),
            ("noheader.jpg", b"\x00" * 64, 1, "JPEG: Not a JPEG file"),
            ("ten.bmp", b"BM" + b"\x00" * 8, 2, None),
            ("rle.tga", bytes([0, 0, 10] + [0] * 9 + [1, 0, 1, 0, 24, 0]) + b"\x01\x02\x03", 1, "TGA image type 10"),
            ("huge.tga", bytes([0, 0, 2] + [0] * 9 + [255, 255, 255, 255, 24, 0]) + b"\x01", 2, None),
        ]
        cmyk = self.folder.file("cmyk.jpg")
        convert(self.folder.file("photo.jpg.ppm"), "-colorspace", "CMYK", cmyk)
        with open(cmyk, "rb") as f:
            cases.append(("cmyk.jpg", f.read(), 1, "JPEG: YCCK colour space not supported"))
        for name, content, status, reason in cases:
            with self.subTest(name):
                path = self.folder.write(name, content)
                got, out, err = texdump(path)
                self.assertEqual(got, status, err)
                self.assertEqual(out, b"")
                lines = err.splitlines()
                if status == 1:
                    self.assertEqual(lines[0], f"texdump: {path}: not loaded")
                    self.assertTrue(lines[1].startswith(f"texdump: {path}: {reason}"), lines[1])
                else:
                    self.assertEqual(len(lines), 1)
                    self.assertTrue(lines[0].startswith(f"texdump: {path}: "))
        _, _, err = texdump(self.folder.file("ten.bmp"))
        self.assertIn("read error", err)
        _, _, err = texdump(self.folder.file("huge.tga"))
        self.assertIn("integer overflow", err)
        with open("/dev/full", "wb") as full:
            res = subprocess.run([bin_path("texdump"), jpg], stdout=full, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((res.returncode, res.stderr), (3, f"texdump: {jpg}: cannot write the pixels\n".encode()))
        status, _, err = texdump(self.folder.file("missing.bmp"))
        self.assertEqual((status, err.splitlines()[1]), (1, f"texdump: {self.folder.file('missing.bmp')}: no such file"))

    def test_broken_copies_never_crash(self):
        rng = random.Random(20261221)
        jobs = []
        for path in self.paths:
            with open(path, "rb") as f:
                blob = f.read()
            ext = os.path.splitext(path)[1]
            for k in range(16):
                data = bytearray(blob)
                kind = k % 4
                if kind == 0:  # cut anywhere, often inside a header
                    data = data[:rng.randrange(0, min(len(data), 80) if k < 8 else len(data))]
                elif kind == 1:  # a few flipped bits anywhere
                    for _ in range(rng.randint(1, 4)):
                        i = rng.randrange(len(data))
                        data[i] ^= 1 << rng.randrange(8)
                elif kind == 2:  # header bytes set to extremes
                    for _ in range(rng.randint(1, 3)):
                        data[rng.randrange(min(len(data), 70))] = rng.choice([0, 0x7F, 0x80, 0xFF])
                else:  # flipped bits and a cut
                    for _ in range(rng.randint(1, 8)):
                        i = rng.randrange(len(data))
                        data[i] ^= 1 << rng.randrange(8)
                    data = data[:rng.randrange(1, len(data) + 1)]
                jobs.append(self.folder.write(f"broken/{len(jobs)}{ext}", bytes(data)))
        self.assertGreaterEqual(len(jobs), 400)

        def run(path):
            return path, texdump(path, timeout=20)

        outcomes = {0: 0, 1: 0, 2: 0}
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            for path, (status, out, err) in pool.map(run, jobs):
                self.assertIn(status, outcomes, f"{path}: exit {status}\n{err}")
                outcomes[status] += 1
                for mark in SANITIZER_MARKS:
                    self.assertNotIn(mark, err, path)
                if status == 0:
                    width, height, depth, data = parse_pam(out)
                    self.assertEqual((depth, len(data)), (4, width * height * 4), path)
                else:
                    self.assertEqual(out, b"", path)
                    self.assertTrue(err.startswith(f"texdump: {path}: "), err)
        # The copies reach every outcome, so the loop tests more than one path.
        self.assertTrue(all(outcomes.values()), outcomes)
        print(f"broken copies: {len(jobs)}, outcomes {outcomes}")


if __name__ == "__main__":
    unittest.main()
