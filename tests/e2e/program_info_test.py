"""--help and --version of the five programs besides the skybox viewer: a
short usage or the name and version on standard output, status 0, no window
and no display needed; other arguments go on as before."""

import os
import re
import subprocess
import unittest

from xharness import bin_path

PROGRAMS = ["winquad", "woodbox", "photoplane", "ripplegen", "daynight"]


def run(name, *args):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    return subprocess.run([bin_path(name), *args], capture_output=True, text=True, timeout=60, env=env)


class ProgramInfo(unittest.TestCase):
    def test_help_prints_a_usage_and_ends_with_0(self):
        for name in PROGRAMS:
            with self.subTest(name):
                res = run(name, "--help")
                self.assertEqual((res.returncode, res.stderr), (0, ""))
                self.assertTrue(res.stdout.startswith(f"usage: {name}"), res.stdout)
                self.assertLess(res.stdout.count("\n"), 6)

    def test_version_prints_the_name_and_the_version(self):
        for name in PROGRAMS:
            with self.subTest(name):
                res = run(name, "--version")
                self.assertEqual(res.returncode, 0)
                self.assertRegex(res.stdout, rf"^{name} \d+\.\d+\.\d+\n$")

    def test_the_glut_programs_still_hand_other_arguments_to_glut(self):
        for name in ["woodbox", "photoplane", "daynight"]:
            with self.subTest(name):
                res = run(name, "-display", ":999")
                self.assertEqual(res.returncode, 1)
                self.assertRegex(res.stderr, r"failed to open display ':999'")


if __name__ == "__main__":
    unittest.main()
