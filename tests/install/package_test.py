"""The Debian package as CPack makes it from this build: its control data
(name, version, dependencies computed by dpkg-shlibdeps plus the libraries
the viewer opens itself), and its contents unpacked into a throwaway root,
where every program answers --version and --help. Debian's own checkers
(lintian, appstreamcli, mandoc) find nothing to say, the programs are
hardened, and a second build of the same sources in another folder gives the
same package, byte for byte."""

import glob
import hashlib
import os
import re
import subprocess
import tempfile
import unittest

from installed import BUILD_DIR, PROGRAMS, VERSION, InstalledChecks, desktop_exec

SOURCE_DIR = os.environ["SOURCE_DIR"]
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
        self.check_man_pages()
        self.check_doc_links()
        self.check_metainfo()
        entry = os.path.join(self.root, "share", "applications", "zenivo.desktop")
        self.assertEqual(desktop_exec(entry), ["/usr/bin/zenivo", "/usr/share/zenivo"])

    def test_lintian_finds_no_error_and_no_warning(self):
        res = subprocess.run(["lintian", "--pedantic", "--display-info", self.deb], capture_output=True, text=True,
                             timeout=600)
        findings = [l for l in res.stdout.splitlines() if re.match(r"[EW]: ", l)]
        self.assertEqual(findings, [], res.stdout)
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)

    def test_programs_are_hardened(self):
        # _FORTIFY_SOURCE shows as the checking variants of the C library's
        # calls, and -z now as BIND_NOW (or NOW among the flags).
        for program in PROGRAMS:
            with self.subTest(program=program):
                path = os.path.join(self.root, "bin", program)
                syms = subprocess.run(["readelf", "--dyn-syms", "-W", path], check=True, capture_output=True,
                                      text=True, timeout=60).stdout
                self.assertRegex(syms, r"__\w+_chk@", f"{program}: not built with _FORTIFY_SOURCE")
                dyn = subprocess.run(["readelf", "-d", "-W", path], check=True, capture_output=True, text=True,
                                     timeout=60).stdout
                self.assertRegex(dyn, r"\(BIND_NOW\)|\(FLAGS_1\).*\bNOW\b", f"{program}: no BIND_NOW")
                self.assertRegex(syms, r"__stack_chk_fail@", f"{program}: no stack protector")

    def test_a_second_build_elsewhere_gives_the_same_package(self):
        # The release preset, without its tests, in a folder of another name
        # and depth: no path, time or order of the build may show.
        build = os.path.join(self._tmp.name, "another", "build folder")
        jobs = os.environ.get("JOBS", "2")
        subprocess.run([os.environ["CMAKE_COMMAND"], "--preset", "release", "-B", build, "-DCOLLECTION_TESTS=OFF"], cwd=SOURCE_DIR,
                       check=True, capture_output=True, timeout=300)
        subprocess.run([os.environ["CMAKE_COMMAND"], "--build", build, "-j", jobs], check=True, capture_output=True, timeout=900)
        out = os.path.join(self._tmp.name, "out2")
        subprocess.run([os.environ["CPACK_COMMAND"], "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
                        "-B", out], check=True, capture_output=True, timeout=600)
        (second,) = glob.glob(os.path.join(out, "*.deb"))

        def digest(path):
            with open(path, "rb") as f:
                return hashlib.sha256(f.read()).hexdigest()
        if digest(second) != digest(self.deb):
            diff = subprocess.run(["cmp", "-l", self.deb, second], capture_output=True, text=True).stdout
            self.fail(f"two builds of one commit give two packages; first differing bytes:\n{diff[:400]}")


if __name__ == "__main__":
    main()
