"""BMP and TGA files past 2^26 pixels that do hold all their pixel data
(sparse files: gigabytes long, a few blocks on disk) are refused on their
size by texdump (status 1) and skyboximport (status 2), with the reason, no
output, and no more memory than a small picture costs."""

import os
import struct
import subprocess
import unittest

from xharness import SANITIZER_MARKS, WorkFolder, bin_path, main

MB = 1 << 20


def bmp_header(width, height, bits):
    """File and information headers of an uncompressed BMP, palette included."""
    palette = b"\0\0\0\0" * (1 << bits) if bits <= 8 else b""
    offset = 14 + 40 + len(palette)
    stride = (width * bits + 31) // 32 * 4
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 0, 0, 0, offset) + info + palette, stride * abs(height)


def tga_header(width, height, depth):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, depth, 0), width * height * depth // 8


def sparse(folder, name, header_and_data):
    header, data = header_and_data
    path = folder.write(name, header)
    os.truncate(path, len(header) + data)
    return path


def run_measured(args, cwd=None):
    """(status, bytes on standard output, standard error, peak memory in bytes)
    of one process; its output is counted, never kept."""
    proc = subprocess.Popen(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = 0
    while chunk := proc.stdout.read(MB):
        out += len(chunk)
    err = proc.stderr.read().decode("utf-8", "replace")
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    proc.stdout.close()
    proc.stderr.close()
    return proc.returncode, out, err, usage.ru_maxrss * 1024


# name, header and data size, the size in the reason
CASES = [
    ("a.bmp", bmp_header(16384, 16384, 32), "16384 x 16384"),
    ("b.bmp", bmp_header(8192, -8193, 24), "8192 x 8193"),
    ("c.bmp", bmp_header(16384, 16384, 8), "16384 x 16384"),
    ("d.tga", tga_header(16384, 8192, 24), "16384 x 8192"),
    ("e.tga", tga_header(8193, 8192, 32), "8193 x 8192"),
]

# What the process may take: the program and, in a sanitizer build, its
# shadow memory; a picture at the limit alone would take 256 MB.
MEMORY_AT_MOST = 120 * MB


class PixelLimit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        cls.paths = {name: sparse(cls.folder, name, made) for name, made, _ in CASES}

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_files_hold_their_data(self):
        for name, (header, data), _ in CASES:
            self.assertEqual(os.path.getsize(self.paths[name]), len(header) + data)
            self.assertGreater(data, 1 << 26)  # more than a picture at the limit needs

    def test_texdump_refuses_them(self):
        for name, _, size in CASES:
            with self.subTest(name):
                path = self.paths[name]
                status, out, err, memory = run_measured([bin_path("texdump"), path])
                self.assertEqual(status, 1, err)
                self.assertEqual(out, 0)
                kind = name[-3:].upper()
                self.assertIn(f"texdump: {path}: not loaded\n", err)
                self.assertIn(f"texdump: {path}: {kind}: {size} pixels is too large (at most 67108864 pixels", err)
                self.assertFalse(any(mark in err for mark in SANITIZER_MARKS), err)
                self.assertLess(memory, MEMORY_AT_MOST)

    def test_skyboximport_refuses_them_and_writes_nothing(self):
        for name, _, size in CASES:
            with self.subTest(name):
                status, out, err, memory = run_measured([bin_path("skyboximport"), name], cwd=self.folder.path)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, 0)
                self.assertIn(f"{name}: {name[-3:].upper()}: {size} pixels is too large", err)
                self.assertFalse(os.path.exists(self.folder.file("Skyboxes")))
                self.assertLess(memory, MEMORY_AT_MOST)


if __name__ == "__main__":
    main()
