"""scripts/run: its standard output carries only the program's own text, so
`scripts/run ripplegen > ripple.c` gives the C text, while installing and
building report on standard error."""

import os
import subprocess
import unittest

from xharness import SOURCE_DIR

RELEASE_BIN = os.path.join(SOURCE_DIR, "build", "release", "bin")


@unittest.skipUnless(os.path.exists(os.path.join(RELEASE_BIN, "ripplegen")),
                     "scripts/run builds build/release; it is not built yet")
class ScriptsRun(unittest.TestCase):
    def test_standard_output_is_the_programs_alone(self):
        res = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "run"), "ripplegen"],
                             capture_output=True, timeout=600)
        self.assertEqual(res.returncode, 0, res.stderr[-2000:])
        alone = subprocess.run([os.path.join(RELEASE_BIN, "ripplegen")], capture_output=True, timeout=60)
        self.assertEqual(res.stdout, alone.stdout)
        self.assertTrue(res.stdout.startswith(b"/* THIS FILE WAS MACHINE-GENERATED */\n"))
        # The build did report, on standard error.
        self.assertRegex(res.stderr, rb"ripplegen")


if __name__ == "__main__":
    unittest.main()
