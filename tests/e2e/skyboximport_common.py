"""What the skyboximport tests share: pictures whose every pixel's colour
codes the direction it shows, written as BMP or TGA, and the directions
each form and each viewer face put where.

Directions: +Z ahead at the viewer's start, +X to its right, +Y up."""

import math
import os
import struct
import subprocess

from xharness import bin_path

# A face as it lies in the horizontal cross: its centre, and the directions
# of the picture's right and down. The viewer's faces lie the same way.
CROSS = {
    "+X": ((1, 0, 0), (0, 0, -1), (0, -1, 0)),
    "-X": ((-1, 0, 0), (0, 0, 1), (0, -1, 0)),
    "+Y": ((0, 1, 0), (1, 0, 0), (0, 0, 1)),
    "-Y": ((0, -1, 0), (1, 0, 0), (0, 0, -1)),
    "+Z": ((0, 0, 1), (1, 0, 0), (0, -1, 0)),
    "-Z": ((0, 0, -1), (-1, 0, 0), (0, -1, 0)),
}
STRIP_ORDER = ["+X", "-X", "+Y", "-Y", "+Z", "-Z"]
# The viewer's faces by long suffix, and the cube face each shows.
VIEWER = {"_Back": "-Z", "_Front": "+Z", "_Base": "-Y", "_Top": "+Y", "_Left": "-X", "_Right": "+X"}


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def face_direction(face, a, b):
    """Direction at (a, b) of a cross face, (-1, -1) its top-left corner."""
    centre, right, down = CROSS[face]
    return unit(tuple(c + a * r + b * d for c, r, d in zip(centre, right, down)))


def colour_of(d):
    """The colour that codes a unit direction."""
    return tuple(max(0, min(255, round(127.5 + 127.5 * c))) for c in d)


def panorama_direction(u, v):
    lon, lat = (u - 0.5) * 2 * math.pi, (0.5 - v) * math.pi
    return (math.sin(lon) * math.cos(lat), math.sin(lat), math.cos(lon) * math.cos(lat))


class Picture:
    """width x height pixels (r, g, b), top row first."""

    def __init__(self, width, height, fill=(0, 0, 0)):
        self.width, self.height = width, height
        self.rows = [[fill] * width for _ in range(height)]

    def get(self, x, y):
        return self.rows[y][x]

    def put(self, x, y, rgb):
        self.rows[y][x] = rgb

    def paste(self, other, left, top, half_turn=False):
        for y in range(other.height):
            for x in range(other.width):
                sx, sy = (other.width - 1 - x, other.height - 1 - y) if half_turn else (x, y)
                self.rows[top + y][left + x] = other.rows[sy][sx]

    def write(self, path):
        """BMP (24 bits, bottom-up) or TGA (type 2, bottom-left origin) by extension."""
        bottom_up = b"".join(bytes(c for p in row for c in (p[2], p[1], p[0])) + b"\0" * (-3 * self.width % 4
                             if path.lower().endswith(".bmp") else 0) for row in reversed(self.rows))
        if path.lower().endswith(".bmp"):
            header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(bottom_up), 0, 0, 54, 40, self.width,
                                 self.height, 1, 24, 0, len(bottom_up), 2835, 2835, 0, 0)
        else:
            header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, self.width, self.height, 24, 0)
        with open(path, "wb") as f:
            f.write(header + bottom_up)

    @staticmethod
    def read(path):
        """A picture as the viewer loads it, through texdump."""
        out = subprocess.run([bin_path("texdump"), path], capture_output=True, check=True).stdout
        header, data = out.split(b"ENDHDR\n", 1)
        fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
        w, h = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
        pic = Picture(w, h)
        for row in range(h):  # row 0 of the buffer is the bottom row
            line = data[row * w * 4:(row + 1) * w * 4]
            pic.rows[h - 1 - row] = [tuple(line[x * 4:x * 4 + 3]) for x in range(w)]
        return pic


def coded_face(face, n):
    pic = Picture(n, n)
    for y in range(n):
        for x in range(n):
            pic.put(x, y, colour_of(face_direction(face, 2 * (x + 0.5) / n - 1, 2 * (y + 0.5) / n - 1)))
    return pic


def coded_panorama(width, height, direction_colour=colour_of):
    pic = Picture(width, height)
    for y in range(height):
        for x in range(width):
            pic.put(x, y, direction_colour(panorama_direction((x + 0.5) / width, (y + 0.5) / height)))
    return pic


def import_skybox(*args, cwd=None):
    """Runs skyboximport; returns (status, standard output, standard error)."""
    res = subprocess.run([bin_path("skyboximport"), *map(str, args)], cwd=cwd, capture_output=True, text=True,
                         timeout=300)
    return res.returncode, res.stdout, res.stderr


def folder_listing(path):
    """Every file and folder below path, relative, sorted."""
    found = []
    for root, dirs, files in os.walk(path):
        found += [os.path.relpath(os.path.join(root, n), path) for n in dirs + files]
    return sorted(found)
