"""What the install and package tests share: the programs the build installs,
running an installed one, and reading an installed tree."""

import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

BUILD_DIR = os.environ["BUILD_DIR"]
VERSION = os.environ["COLLECTION_VERSION"]
PROGRAMS = os.environ["COLLECTION_PROGRAMS"].split(",")
SAMPLES = {  # installed under share/, with the size a program reads where it is fixed
    "zenivo/Skyboxes/Meadow_Front.png": None, "zenivo/Skyboxes/Harbour_ft.jpg": None,
    "winquad/data/texture/image2.jpg": None, "woodbox/wood.raw": 256 * 256 * 3, "woodbox/Yoda.jpg": None,
    "photoplane/wood.jpg": None, "daynight/night.raw": 1024 * 512 * 3, "daynight/earth.raw": 1024 * 512 * 3,
}
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DOC_DIR = os.path.join("share", "doc", "zenivo-collection")
METAINFO = os.path.join("share", "metainfo", "invalid.zenivo.zenivo.metainfo.xml")


def answer(program, option):
    """(exit status, standard output) of `program option`, without a display."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    # In a folder of its own: a program that takes the option for a file name
    # leaves nothing behind.
    with tempfile.TemporaryDirectory() as cwd:
        try:
            res = subprocess.run([program, option], capture_output=True, text=True, timeout=30,
                                 stdin=subprocess.DEVNULL, env=env, cwd=cwd)
        except subprocess.TimeoutExpired:
            return "no answer within 30 s", ""
    return res.returncode, res.stdout


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_exec(entry):
    """The Exec line of a desktop entry, unquoted into its arguments."""
    with open(entry) as f:
        line = next(l for l in f if l.startswith("Exec="))[5:].rstrip("\n")
    args = []
    for m in re.finditer(r'"((?:[^"\\]|\\.)*)"|(\S+)', line.replace("\\\\", "\\")):
        args.append(re.sub(r'\\(.)', r'\1', m.group(1)) if m.group(1) is not None else m.group(2))
    return args


class InstalledChecks:
    """Checks of a tree installed at self.root (a prefix, or an unpacked /usr)."""

    def check_version_and_help(self, program):
        path = os.path.join(self.root, "bin", program)
        self.assertTrue(os.access(path, os.X_OK), f"{path} is not installed")
        status, out = answer(path, "--version")
        self.assertEqual((status, out), (0, f"{program} {VERSION}\n"), f"{program} --version")
        status, out = answer(path, "--help")
        self.assertEqual(status, 0, f"{program} --help")
        self.assertRegex(out, rf"(?im)^usage: {re.escape(program)}\b", f"{program} --help prints no usage line")

    def check_data(self):
        for name, size in SAMPLES.items():
            path = os.path.join(self.root, "share", name)
            self.assertTrue(os.path.isfile(path), f"no sample {path}")
            if size is not None:
                self.assertEqual(os.path.getsize(path), size, path)
        for side in ICON_SIZES:
            icon = os.path.join(self.root, "share", "icons", "hicolor", f"{side}x{side}", "apps", "zenivo.png")
            self.assertEqual(png_size(icon), (side, side), icon)
        for name in ("LICENSE", "README.md"):
            self.assertTrue(os.path.isfile(os.path.join(self.root, "share", "doc", "zenivo-collection", name)))

    def check_man_pages(self):
        """Every page is gzip -9n (no name, no time in the header), carries
        this version and a date mandoc reads, and mandoc finds nothing to
        say about it."""
        for program in PROGRAMS:
            with self.subTest(program=program):
                page = os.path.join(self.root, "share", "man", "man1", program + ".1.gz")
                self.assertTrue(os.path.isfile(page), f"no manual page {page}")
                with open(page, "rb") as f:
                    head = f.read(10)
                self.assertEqual(head[:3], b"\x1f\x8b\x08", f"{page} is not gzip")
                self.assertEqual((head[3] & 0x08, head[4:8]), (0, b"\0\0\0\0"), f"{page}: name or time in header")
                self.assertEqual(head[8], 2, f"{page} is not compressed with -9")
                with gzip.open(page, "rt") as f:
                    th = f.readline()
                self.assertRegex(th, rf'^\.TH {program.upper()} 1 \d{{4}}-\d\d-\d\d "zenivo collection '
                                     rf'{re.escape(VERSION)}" ')
                res = subprocess.run(["mandoc", "-T", "lint", "-W", "all", page], capture_output=True, text=True,
                                     timeout=60)
                self.assertEqual((res.returncode, res.stdout + res.stderr), (0, ""), page)

    def check_doc_links(self):
        """Every relative link of the shipped README (and of the pages it
        links) names a shipped file."""
        doc = os.path.join(self.root, DOC_DIR)
        queue, seen = ["README.md"], set()
        while queue:
            page = queue.pop()
            seen.add(page)
            with open(os.path.join(doc, page), encoding="utf-8") as f:
                text = f.read()
            for target in re.findall(r'\]\(([^)#\s]+)[)#\s]|src="([^"#]+)"', text):
                target = target[0] or target[1]
                if re.match(r"[a-zA-Z][a-zA-Z0-9+.-]*:", target):
                    continue
                path = os.path.normpath(os.path.join(os.path.dirname(page), target))
                with self.subTest(page=page, link=target):
                    self.assertTrue(os.path.isfile(os.path.join(doc, path)), f"{page} links {target}, not shipped")
                if path.endswith(".md") and path not in seen:
                    queue.append(path)
        for name in ("copyright", "changelog.gz"):
            self.assertTrue(os.path.isfile(os.path.join(doc, name)), name)

    def check_metainfo(self):
        """The AppStream entry is valid and tells what the desktop entry tells."""
        import xml.etree.ElementTree as ET
        metainfo = os.path.join(self.root, METAINFO)
        res = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo], capture_output=True,
                             text=True, timeout=120)
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
        self.assertNotRegex(res.stdout, r"(?m)^[EW]:", res.stdout)
        entry = {}
        with open(os.path.join(self.root, "share", "applications", "zenivo.desktop")) as f:
            for line in f:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep:
                    entry[key] = value
        component = ET.parse(metainfo).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        self.assertEqual(component.findtext("launchable[@type='desktop-id']"), "zenivo.desktop")
        self.assertEqual(component.findtext("name"), entry["Name"])
        summaries = {s.get(lang): s.text for s in component.findall("summary")}
        self.assertEqual(summaries, {None: entry["Comment"], "de": entry["Comment[de]"]})
        self.assertEqual(component.findtext("icon"), entry["Icon"])
        self.assertEqual([c.text for c in component.findall("categories/category")],
                         [c for c in entry["Categories"].split(";") if c])
        self.assertEqual([k.text for k in component.findall("keywords/keyword")],
                         [k for k in entry["Keywords"].split(";") if k])
        self.assertEqual(component.find("releases/release").get("version"), VERSION)
