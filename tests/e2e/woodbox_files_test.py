"""woodbox with missing, corrupt, odd-size, greyscale, truncated and short
picture files, with the sample data of scripts/prepare/woodbox, and closed
by the window's close button."""

import files_cases
from xharness import main, run_tool
from woodbox_scene_test import QUADRANTS, brightness, face_point, quadrant_texel, view, wait_frame

# texsamples writes greyscale as (77 r + 150 g + 29 b) >> 8.
GREY = {q: ((77 * r + 150 * g + 29 * b) >> 8,) * 3 for q, (r, g, b) in QUADRANTS.items()}
BLACK = (0, 0, 0)
SAMPLES = [(s, t) for s in (0.2, 0.3, 0.7, 0.8) for t in (0.2, 0.3, 0.7, 0.8)]


def quadrants(name, width=256, height=256, grey=False):
    return lambda folder: run_tool("texsamples", "quadrants", width, height, folder.file(name),
                                   *(["grey"] if grey else []))


def cut(name, keep):
    """Keeps keep(data) bytes of a file written before."""
    def make(folder):
        with open(folder.file(name), "rb") as f:
            data = f.read()
        folder.write(name, data[:keep(data)])
    return make


def in_scan(fraction):
    """A cut that fraction of the way through the coded rows, after the headers."""
    return lambda data: (lambda sos: sos + int((len(data) - sos) * fraction))(data.index(b"\xff\xda"))


def appended(name, extra):
    def make(folder):
        with open(folder.file(name), "ab") as f:
            f.write(extra)
    return make


def written(name, data):
    return lambda folder: folder.write(name, data)


GOOD_WOOD = quadrants("wood.raw")
GOOD_YODA = quadrants("Yoda.jpg")

# name, files to make, expected: ("exit", status, stdout line, stderr text) or
# ("shows", portrait texel(s, t), wood texel(s, t), stderr text or None).
CASES = [
    ("no wood.raw", [GOOD_YODA], ("exit", 1, "Unable to open file: wood.raw", None)),
    ("no Yoda.jpg", [GOOD_WOOD], ("exit", 1, "Unable to open file: Yoda.jpg", None)),
    ("Yoda.jpg not a JPEG", [GOOD_WOOD, written("Yoda.jpg", b"GIF89a and so on")],
     ("exit", 1, None, "Not a JPEG file: starts with 0x47 0x49")),
    ("Yoda.jpg empty", [GOOD_WOOD, written("Yoda.jpg", b"")], ("exit", 1, None, "Empty input file")),
    ("Yoda.jpg without a picture", [GOOD_WOOD, written("Yoda.jpg", b"\xff\xd8\xff\xd9")],
     ("exit", 1, None, "JPEG datastream contains no image")),
    ("Yoda.jpg cut in its headers", [GOOD_WOOD, GOOD_YODA, cut("Yoda.jpg", lambda d: d.index(b"\xff\xc0") + 8)],
     ("exit", 1, None, "Premature end of JPEG file")),
    ("Yoda.jpg 300 x 200", [GOOD_WOOD, quadrants("Yoda.jpg", 300, 200)], ("shows", quadrant_texel, quadrant_texel, None)),
    ("Yoda.jpg 1024 x 1024", [GOOD_WOOD, quadrants("Yoda.jpg", 1024, 1024)], ("shows", quadrant_texel, quadrant_texel, None)),
    ("Yoda.jpg 1 x 1", [GOOD_WOOD, quadrants("Yoda.jpg", 1, 1)], ("shows", lambda s, t: QUADRANTS[(1, 1)], quadrant_texel, None)),
    ("Yoda.jpg greyscale", [GOOD_WOOD, quadrants("Yoda.jpg", grey=True)],
     ("shows", lambda s, t: GREY[(int(t < 0.5), int(s >= 0.5))], quadrant_texel, None)),
    # The top rows come first in the file; the picture's top is at t = 1.
    ("Yoda.jpg truncated", [GOOD_WOOD, GOOD_YODA, cut("Yoda.jpg", in_scan(0.5))],
     ("shows", lambda s, t: quadrant_texel(s, t) if t > 0.6 else None, quadrant_texel, "Premature end of JPEG file")),
    # The file's first row is the bottom row: half a file fills t < 0.5, the rest is black.
    ("wood.raw half", [GOOD_YODA, GOOD_WOOD, cut("wood.raw", lambda d: len(d) // 2)],
     ("shows", quadrant_texel, lambda s, t: quadrant_texel(s, t) if t < 0.5 else BLACK, None)),
    ("wood.raw empty", [GOOD_YODA, written("wood.raw", b"")], ("shows", quadrant_texel, lambda s, t: BLACK, None)),
    ("wood.raw longer", [GOOD_YODA, GOOD_WOOD, appended("wood.raw", b"\xff" * 5000)],
     ("shows", quadrant_texel, quadrant_texel, None)),
]


# wood.raw is read whole; Yoda.jpg is opened, then read by libjpeg.
CASES += [(case, [GOOD_YODA, make], ("exit", 1, "Unable to open file: wood.raw", None))
          for case, make in files_cases.unusable("wood.raw")]
CASES += [(case, [GOOD_WOOD, make], ("exit", 1, "Unable to open file: Yoda.jpg", None))
          for case, make in files_cases.unusable("Yoda.jpg")[:2]]


class WoodboxFiles(files_cases.FilesTestCase):
    program = title = "woodbox"
    cases = CASES
    sample_sizes = {"wood.raw": 256 * 256 * 3}

    def first_frame(self, win):
        return wait_frame(self.x, win, view())

    def surfaces(self):
        v = view()
        return {face: lambda s, t, face=face: v.pixel(face_point(face, s, t)) for face in ("portrait", "wood")}

    def check_shows(self, prog, portrait, wood):
        v = view()
        img = self.first_frame(self.window())
        for face, texel, tolerance in (("portrait", portrait, 5), ("wood", wood, 2)):
            for s, t in SAMPLES:
                colour = texel(s, t)
                if colour is None:
                    continue
                want = tuple(round(brightness(v, face) * c) for c in colour)
                got = img.pixel(*v.pixel(face_point(face, s, t)))
                self.assertTrue(all(abs(a - b) <= tolerance for a, b in zip(got, want)),
                                f"{face} at s={s} t={t}: {got}, want {want}")


if __name__ == "__main__":
    main()
