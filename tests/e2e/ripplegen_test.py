"""ripplegen's printed text, read from the running program."""

import os
import subprocess
import unittest

from xharness import bin_path

VECTOR_LINES = {  # (i, j) -> line 8 + 32 i + j
    (0, 0): "  0, 0, 0,",
    (0, 1): "  0, 1, 25,",
    (0, 31): "  0, 1, 800,",
    (1, 0): "  1, 0, 25,",
    (1, 1): "  0.707107, 0.707107, 36,",
    (5, 12): "  0.384615, 0.923077, 335,",
    (7, 11): "  0.536875, 0.843662, 336,",
    (11, 7): "  0.843661, 0.536876, 336,",
    (31, 0): "  1, 0, 800,",
    (31, 31): "  0.707107, 0.707107, 1131",
}
AMPLITUDE_LINES = {  # n -> line 1036 + n
    0: "  0,",
    1: "  2.96058e-006,",
    2: "  0.000131057,",
    10: "  0.0075661,",
    1024: "  2.89121e-009,",
    2046: "  3.0961e-031,",
    2047: "  0",
}
FIXED_LINES = {
    1: "/* THIS FILE WAS MACHINE-GENERATED */", 2: "", 3: '#include "defs.h"',
    4: '#include "ripple.h"', 5: "", 6: "RIPPLE_VECTOR ripple_vector[GRID_SIZE_X][GRID_SIZE_Y] =",
    7: "{", 1032: "};", 1033: "", 1034: "RIPPLE_AMP ripple_amp[RIPPLE_LENGTH] =", 1035: "{",
    3084: "};",
}


class RipplegenOutput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        res = subprocess.run([bin_path("ripplegen")], capture_output=True, timeout=30)
        cls.status, cls.raw = res.returncode, res.stdout
        cls.lines = res.stdout.decode("ascii").split("\n")

    def line(self, number):
        return self.lines[number - 1]

    def test_shape(self):
        self.assertEqual(self.status, 0)
        self.assertTrue(self.raw.endswith(b"};\n"))
        self.assertNotIn(b"\r", self.raw)
        text_lines = self.lines[:-1]  # after the final newline there is nothing
        self.assertEqual(self.lines[-1], "")
        self.assertEqual(len(text_lines), 3084)
        self.assertEqual(max(map(len, text_lines)), 55)

    def test_fixed_lines(self):
        for number, text in FIXED_LINES.items():
            self.assertEqual(self.line(number), text, f"line {number}")

    def test_vector_entries(self):
        for (i, j), text in VECTOR_LINES.items():
            self.assertEqual(self.line(8 + 32 * i + j), text, f"entry ({i}, {j})")

    def test_amplitude_entries(self):
        for n, text in AMPLITUDE_LINES.items():
            self.assertEqual(self.line(1036 + n), text, f"entry {n}")

    def test_every_entry_line_is_well_formed(self):
        for number in list(range(8, 1032)) + list(range(1036, 3084)):
            line = self.line(number)
            last = number in (1031, 3083)
            self.assertEqual(line.endswith(","), not last, f"line {number}")
            self.assertNotIn("-", line.replace("e-", "e"), f"negative value on line {number}")
            if "e" in line:
                exponent = line.rstrip(",").split("e")[1]
                self.assertRegex(exponent, r"^[+-]\d{3,}$", f"line {number}")

    def test_output_that_cannot_be_written_ends_with_status_1(self):
        with open("/dev/full", "wb") as full:
            res = subprocess.run([bin_path("ripplegen")], stdout=full, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual((res.returncode, res.stderr),
                         (1, b"ripplegen: cannot write standard output: No space left on device\n"))
        closed = subprocess.run([bin_path("ripplegen")], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=30, preexec_fn=lambda: os.close(1))
        self.assertEqual((closed.returncode, closed.stderr),
                         (1, b"ripplegen: cannot write standard output: Bad file descriptor\n"))

    def test_a_reader_that_goes_away_ends_it_quietly_with_status_0(self):
        proc = subprocess.Popen([bin_path("ripplegen")], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        proc.stdout.close()
        self.assertEqual((proc.wait(timeout=30), proc.stderr.read()), (0, b""))
        proc.stderr.close()

    def test_arguments_and_environment_are_ignored(self):
        res = subprocess.run([bin_path("ripplegen"), "-o", "x"], capture_output=True,
                             env={"LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"}, timeout=30)
        self.assertEqual((res.returncode, res.stdout), (0, self.raw))


if __name__ == "__main__":
    unittest.main()
