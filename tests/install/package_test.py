"""The Debian package as CPack makes it from this build: its control data
(name, version, dependencies computed by dpkg-shlibdeps plus the libraries
the viewer opens itself), and its contents unpacked into a throwaway root,
where every program answers --version and --help."""

import glob
import os
import re
import subprocess
import tempfile
import unittest

from installed import BUILD_DIR, PROGRAMS, VERSION, InstalledChecks, desktop_exec
from xharness import main

# Packages of the libraries the programs link (dpkg-shlibdeps finds these;
# Debian 12 ships freeglut as libglut3.12),
# and libgl1 and libglu1-mesa, which zenivo opens with dlopen.
DEPENDS = ("libc6", "libstdc++6", "libjpeg62-turbo", "libpng16-16", "libsdl2-2.0-0", "libglut3.12",
           "libwxgtk3.2-1", "libwxgtk-gl3.2-1", "libgl1", "libglu1-mesa")


class Package(unittest.TestCase, InstalledChecks):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="package-")
        out = os.path.join(cls._tmp.name, "out")
        subprocess.run([os.environ["CPACK_COMMAND"], "-G", "DEB", "--config",
                        os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out],
                       check=True, capture_output=True, timeout=600)
        (cls.deb,) = glob.glob(os.path.join(out, "*.deb"))
        unpacked = os.path.join(cls._tmp.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, unpacked], check=True, timeout=120)
        cls.root = os.path.join(unpacked, "usr")

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], check=True, capture_output=True,
                              text=True, timeout=60).stdout.strip()

    def test_control_data(self):
        self.assertEqual(self.field("Package"), "zenivo-collection")
        self.assertEqual(self.field("Version"), VERSION)
        depends = {re.match(r"[\w.+-]+", d.strip()).group(0) for d in self.field("Depends").split(",")}
        for package in DEPENDS:
            self.assertIn(package, depends)

    def test_files_are_under_usr(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], check=True, capture_output=True, text=True,
                                 timeout=60).stdout
        paths = [line.split()[-1] for line in listing.splitlines()]
        self.assertTrue(all(p == "./" or p.startswith("./usr/") for p in paths), listing)

    def test_unpacked_programs_answer_version_and_help(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.check_version_and_help(program)

    def test_unpacked_pages_data_and_desktop_entry(self):
        self.check_data()
        for program in PROGRAMS:
            self.assertTrue(os.path.isfile(os.path.join(self.root, "share", "man", "man1", program + ".1")), program)
        entry = os.path.join(self.root, "share", "applications", "zenivo.desktop")
        self.assertEqual(desktop_exec(entry), ["/usr/bin/zenivo", "/usr/share/zenivo"])


if __name__ == "__main__":
    main()
