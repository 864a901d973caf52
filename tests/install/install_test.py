"""cmake --install into a temporary prefix, then the installed collection used
as a user would: every program's --version and --help, every manual page
rendered by man, the desktop entry validated and started under Xvfb on the
installed sample skyboxes. scripts/install with a relative prefix, and
scripts/uninstall, which leaves the prefix as it was."""

import glob
import os
import re
import subprocess
import tempfile
import unittest

from installed import BUILD_DIR, DOC_DIR, PROGRAMS, InstalledChecks, desktop_exec
from xharness import XServer, main

SCRIPTS = os.path.join(os.environ["SOURCE_DIR"], "scripts")


def tree(root):
    """Every path under root with its kind and, for files, contents."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            out[os.path.relpath(os.path.join(folder, d), root)] = "folder"
        for f in files:
            with open(os.path.join(folder, f), "rb") as fh:
                out[os.path.relpath(os.path.join(folder, f), root)] = fh.read()
    return out


def script(name, *args, cwd=None):
    """Runs scripts/NAME on this build (INSTALL_FROM): status, stdout, stderr."""
    res = subprocess.run([os.path.join(SCRIPTS, name), *args], capture_output=True, text=True, timeout=300,
                         cwd=cwd, env=dict(os.environ, INSTALL_FROM=BUILD_DIR))
    return res.returncode, res.stdout, res.stderr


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
                page = os.path.join(self.root, "share", "man", "man1", program + ".1.gz")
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

    def test_manual_pages_docs_and_metainfo(self):
        self.check_man_pages()
        self.check_doc_links()
        self.check_metainfo()

    def test_cmake_install_makes_a_relative_prefix_absolute(self):
        with tempfile.TemporaryDirectory() as cwd:
            subprocess.run([os.environ["CMAKE_COMMAND"], "--install", BUILD_DIR, "--prefix", "rel/./p/"], cwd=cwd,
                           check=True, capture_output=True, timeout=300)
            root = os.path.join(os.path.realpath(cwd), "rel", "p")
            entry = os.path.join(root, "share", "applications", "zenivo.desktop")
            self.assertEqual(desktop_exec(entry),
                             [os.path.join(root, "bin", "zenivo"), os.path.join(root, "share", "zenivo")])

    def test_scripts_install_and_uninstall_leave_the_prefix_as_before(self):
        with tempfile.TemporaryDirectory() as cwd:
            cwd = os.path.realpath(cwd)
            cases = {  # what is in the prefix before
                "fresh": {},
                "lived-in": {"bin/mine": b"#!/bin/sh\n", "share/applications/other.desktop": b"[Desktop Entry]\n",
                             "share/man/man1/mine.1.gz": b"x", "share/icons/hicolor/16x16/apps/other.png": b"p"},
            }
            for name, files in cases.items():
                with self.subTest(prefix=name):
                    prefix = os.path.join(cwd, name)
                    for path, data in files.items():
                        os.makedirs(os.path.dirname(os.path.join(prefix, path)), exist_ok=True)
                        with open(os.path.join(prefix, path), "wb") as f:
                            f.write(data)
                    before = tree(prefix) if os.path.isdir(prefix) else None
                    # Relative: made absolute against the folder it runs in.
                    status, out, err = script("install", name, cwd=cwd)
                    self.assertEqual(status, 0, err)
                    self.assertEqual(out, f"installed in {prefix}; start the viewer with: "
                                          f"{prefix}/bin/zenivo {prefix}/share/zenivo\n")
                    self.assertIn("Installing:", err)
                    entry = os.path.join(prefix, "share", "applications", "zenivo.desktop")
                    self.assertEqual(desktop_exec(entry)[0], os.path.join(prefix, "bin", "zenivo"))
                    self.assertTrue(os.path.isfile(os.path.join(prefix, "bin", "ripplegen")))
                    # A second install over the first changes nothing of what
                    # uninstall removes.
                    self.assertEqual(script("install", prefix)[0], 0)
                    status, out, err = script("uninstall", name, cwd=cwd)
                    self.assertEqual(status, 0, err)
                    if before is None:
                        self.assertFalse(os.path.exists(prefix), tree(prefix))
                    else:
                        self.assertEqual(tree(prefix), before)

    def test_uninstall_keeps_what_it_did_not_install_and_trusts_no_foreign_path(self):
        with tempfile.TemporaryDirectory() as cwd:
            prefix = os.path.join(os.path.realpath(cwd), "p")
            self.assertEqual(script("install", prefix)[0], 0)
            # Something of the user's in a folder the install made stays, with its folder.
            mine = os.path.join(prefix, "share", "zenivo", "Skyboxes", "Mine_ft.jpg")
            with open(mine, "wb") as f:
                f.write(b"mine")
            outside = os.path.join(os.path.realpath(cwd), "outside")
            with open(outside, "w") as f:
                f.write("not ours")
            record = os.path.join(prefix, DOC_DIR, "installed-files")
            with open(record) as f:
                saved = f.read()
            for bad in (f"f {outside}\n", f"f {prefix}/../outside\n", "x what\n"):
                with self.subTest(line=bad):
                    with open(record, "w") as f:
                        f.write(saved + bad)
                    status, _, err = script("uninstall", prefix)
                    self.assertNotEqual(status, 0)
                    self.assertIn("nothing removed", err)
                    self.assertTrue(os.path.isfile(outside))
                    self.assertTrue(os.path.isfile(os.path.join(prefix, "bin", "zenivo")))
            with open(record, "w") as f:
                f.write(saved)
            status, _, err = script("uninstall", prefix)
            self.assertEqual(status, 0, err)
            self.assertEqual(tree(prefix), {"share": "folder", "share/zenivo": "folder",
                                            "share/zenivo/Skyboxes": "folder", "share/zenivo/Skyboxes/Mine_ft.jpg": b"mine"})
            status, _, err = script("uninstall", prefix)
            self.assertEqual(status, 1)
            self.assertIn("nothing installed", err)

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
