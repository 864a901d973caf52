"""cmake --install into a temporary prefix, then the installed collection used
as a user would: every program's --version and --help, every manual page
rendered by man, the desktop entry validated and started under Xvfb on the
installed sample skyboxes."""

import glob
import os
import re
import subprocess
import tempfile
import unittest

from installed import BUILD_DIR, PROGRAMS, InstalledChecks, desktop_exec
from xharness import XServer, main


class Installed(unittest.TestCase, InstalledChecks):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="install-")
        # A space in the prefix: the desktop entry must still start the viewer.
        cls.root = os.path.join(cls._tmp.name, "my prefix")
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install", BUILD_DIR, "--prefix", cls.root],
                       check=True, capture_output=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_every_program_answers_version_and_help(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.check_version_and_help(program)

    def test_every_manual_page_renders_without_warnings(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                page = os.path.join(self.root, "share", "man", "man1", program + ".1")
                self.assertTrue(os.path.isfile(page), f"no manual page {page}")
                env = {k: v for k, v in os.environ.items() if k not in ("MAN_KEEP_FORMATTING", "MANPAGER", "PAGER")}
                res = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                                     env=dict(env, MANWIDTH="80"), timeout=60)
                self.assertEqual((res.returncode, res.stderr), (0, ""), page)
                self.assertIn(program, res.stdout)
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXIT STATUS"):
                    self.assertTrue(re.search(rf"(?m)^{section}$", res.stdout), f"{page} has no {section}")

    def test_sample_data_icons_and_license(self):
        self.check_data()

    @staticmethod
    def where(x, prog):
        """What a viewer that shows no window is doing: its windows, and where each thread waits."""
        names = x._x("xdotool", "search", "--name", "", "getwindowname", "%@", check=False)
        threads = []
        for task in sorted(glob.glob(f"/proc/{prog.proc.pid}/task/*")):
            try:
                with open(f"{task}/comm") as c, open(f"{task}/wchan") as w:
                    threads.append(f"{c.read().strip()}:{w.read().strip()}")
            except OSError:
                pass
        return (f"the viewer's status {prog.proc.poll()}, windows {names.split()!r}, threads {threads}, "
                f"standard error:\n{prog.stderr}")

    def test_desktop_entry_is_valid_and_starts_the_viewer_on_the_samples(self):
        entry = os.path.join(self.root, "share", "applications", "zenivo.desktop")
        res = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True, timeout=60)
        self.assertEqual((res.returncode, res.stdout + res.stderr), (0, ""))
        args = desktop_exec(entry)
        self.assertEqual(args, [os.path.join(self.root, "bin", "zenivo"), os.path.join(self.root, "share", "zenivo")])
        with tempfile.TemporaryDirectory() as elsewhere, XServer() as x:
            prog = x.run(args, cwd=elsewhere)  # no Skyboxes here: only the argument can find them
            # The caption names the first installed sample once its six faces
            # are loaded. Looked up among all windows, mapped or not: on the
            # first start on a fresh machine openbox was seen to leave the
            # viewer's window unmapped for a while, captioned all the same.
            caption = r"^Zenivo v1\.01 {10}Afternoon   1024   "
            try:
                x._until(lambda: x._x("xdotool", "search", "--name", caption, check=False).split(), 20,
                         f"a window named {caption!r}")
            except AssertionError as e:
                self.fail(f"{e}; {self.where(x, prog)}")
            self.assertIsNone(prog.proc.poll(), prog.stderr)
            prog.stop()


if __name__ == "__main__":
    main()
