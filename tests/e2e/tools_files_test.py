"""Our tools on the command line: every tool answers --help and --version and
refuses wrong arguments the same way; the picture readers (texdump, and
rawconvert for the tools' reader) refuse hostile files with a clear message
and a non-zero status, within a memory bound, and never wait on a special
file."""

import os
import struct
import subprocess
import tempfile
import time
import unittest

from xharness import SANITIZER_MARKS, WorkFolder, bin_path, run_tool

TOOLS = ["texdump", "rawconvert", "skyboxgen", "texsamples", "quadsample", "earthmaps"]
MB = 1024 * 1024


def sanitized():
    with open(bin_path("texdump"), "rb") as f:
        return b"__asan_init" in f.read()


# The sanitizers' shadow memory comes on top of what the program itself uses.
EXTRA_MB = 160 if sanitized() else 0


def run(name, *args, timeout=30):
    """(status, stdout, stderr, peak resident memory in MB) of one run."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([bin_path(name), *map(str, args)], stdout=out, stderr=err)
        deadline = time.monotonic() + timeout
        while True:  # os.wait4 gives the peak of this one process
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                proc.kill()
                raise AssertionError(f"{name} {args} still runs after {timeout} s")
            time.sleep(0.01)
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0), err.seek(0)
        return proc.returncode, out.read(), err.read().decode("utf-8", "replace"), usage.ru_maxrss / 1024


class ToolArguments(unittest.TestCase):
    def test_help_version_and_wrong_arguments(self):
        with WorkFolder() as folder:
            for tool in TOOLS:
                with self.subTest(tool):
                    res = subprocess.run([bin_path(tool), "--help"], capture_output=True, text=True, cwd=folder.path,
                                         timeout=30)
                    self.assertEqual((res.returncode, res.stderr), (0, ""))
                    self.assertTrue(res.stdout.startswith(f"usage: {tool} "), res.stdout)
                    usage = res.stdout
                    res = subprocess.run([bin_path(tool), "--version"], capture_output=True, text=True, timeout=30)
                    self.assertEqual(res.returncode, 0)
                    self.assertRegex(res.stdout, rf"^{tool} \d+\.\d+\.\d+\n$")
                    res = subprocess.run([bin_path(tool)], capture_output=True, text=True, timeout=30)
                    self.assertEqual((res.returncode, res.stdout), (2, ""))
                    self.assertTrue(res.stderr.endswith(usage), res.stderr)
            # --help is no file name: nothing is written.
            self.assertEqual(os.listdir(folder.path), [])

    def test_sizes_beyond_the_limit_are_wrong_arguments(self):
        with WorkFolder() as folder:
            cases = [
                ("texsamples", "quadrants", 65500, 65500, folder.file("q.jpg")),
                ("rawconvert", folder.file("none.jpg"), folder.file("o.raw"), 16384, 16384),
                ("earthmaps", folder.file("d.png"), folder.file("n.png"), 16384, 8192),
                ("quadsample", folder.file("q.jpg"), 8, 99999),
            ]
            for tool, *args in cases:
                with self.subTest(tool):
                    status, out, err, _ = run(tool, *args)
                    self.assertEqual(status, 2, err)
                    self.assertIn(f"usage: {tool} ", err)
                    self.assertNotIn("bad_alloc", err)
            self.assertEqual(os.listdir(folder.path), [])


def jpeg_claiming(blob, width, height):
    """The picture with its frame header set to claim width x height."""
    data = bytearray(blob)
    at = 2
    while data[at + 1] not in (0xC0, 0xC2):
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    data[at + 5:at + 9] = struct.pack(">HH", height, width)
    return bytes(data)


class HostilePictures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        run_tool("texsamples", "samples", cls.folder.path)
        with open(cls.folder.file("Yoda.jpg"), "rb") as f:
            cls.jpeg = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def check(self, tool, path, status, message, bound_mb):
        args = [path] if tool == "texdump" else [path, self.folder.file("out.raw"), 8, 8]
        got, out, err, peak = run(tool, *args)
        self.assertEqual(got, status, err)
        self.assertIn(message, err)
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, err)
        self.assertLess(peak, bound_mb + EXTRA_MB, f"{tool} {path}")
        return out

    def test_refusals(self):
        f = self.folder
        header_only = jpeg_claiming(self.jpeg[:700], 8192, 8192)  # a few hundred bytes of data
        padded = self.jpeg[:2] + (b"\xff\xfe\xff\xff" + b"x" * 65533) * 4 + header_only[2:]
        cut = self.jpeg[:len(self.jpeg) // 2]
        os.mkfifo(f.file("pipe.jpg"))
        os.mkdir(f.file("folder.png"))
        cases = [  # file, content, texdump's status, rawconvert's, a part of the message
            ("claim.jpg", header_only, 1, 1, "8192 x 8192 pixels is too large"),
            ("padded.jpg", padded, 1, 1, "8192 x 8192 pixels is too large"),
            ("cut.jpg", cut, 2, 1, "Premature end of JPEG file"),
            ("pipe.jpg", None, 1, 1, "not a regular file"),
            ("folder.png", None, 1, 1, "not a regular file"),
            ("missing.png", None, 1, 1, "no such file"),
        ]
        for name, content, texdump_status, tool_status, message in cases:
            path = f.write(name, content) if content is not None else f.file(name)
            for tool, status in (("texdump", texdump_status), ("rawconvert", tool_status)):
                with self.subTest(name=name, tool=tool):
                    self.check(tool, path, status, message, 32)

    def test_a_gigabyte_that_is_no_picture_is_refused_at_once(self):
        for name, message in (("huge.jpg", "Not a JPEG file"), ("huge.png", "PNG"), ("huge.bmp", "signature")):
            path = self.folder.file(name)
            with open(path, "wb") as out:
                out.truncate(1 << 30)  # sparse: nothing is written
            for tool in ("texdump", "rawconvert"):
                with self.subTest(name=name, tool=tool):
                    self.check(tool, path, 1, message if tool == "texdump" else "neither a JPEG nor a PNG", 32)
            os.remove(path)

    def test_a_jpeg_missing_only_its_end_marker_gives_the_whole_picture(self):
        whole = subprocess.run([bin_path("texdump"), self.folder.file("Yoda.jpg")], capture_output=True, timeout=30)
        self.assertEqual(whole.returncode, 0)
        path = self.folder.write("noend.jpg", self.jpeg[:-2])
        self.assertEqual(self.check("texdump", path, 0, "", 64), whole.stdout)
        self.check("rawconvert", path, 0, "", 64)


if __name__ == "__main__":
    unittest.main()
