"""What the install and package tests share: the programs the build installs,
running an installed one, and reading an installed tree."""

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
ICON_SIZES = (48, 64, 128, 256)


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
