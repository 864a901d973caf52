"""photoplane with a missing, corrupt, odd-size, greyscale or truncated
"wood.jpg", with the sample data of scripts/prepare/photoplane, and closed
by the window's close button."""

import files_cases
from xharness import main, run_tool
from photoplane_scene_test import QUADRANTS, VIEW, quad_point, quadrant_texel, shows, wait_frame

# texsamples writes greyscale as (77 r + 150 g + 29 b) >> 8.
GREY = {q: ((77 * r + 150 * g + 29 * b) >> 8,) * 3 for q, (r, g, b) in QUADRANTS.items()}


def quadrants(width, height, grey=False):
    return lambda folder: run_tool("texsamples", "quadrants", width, height, folder.file("wood.jpg"),
                                   *(["grey"] if grey else []))


def written(data):
    return lambda folder: folder.write("wood.jpg", data)


def truncated(fraction):
    """A 256 x 256 picture cut that fraction of the way through its coded rows."""
    def make(folder):
        quadrants(256, 256)(folder)
        with open(folder.file("wood.jpg"), "rb") as f:
            data = f.read()
        sos = data.index(b"\xff\xda")
        folder.write("wood.jpg", data[:sos + int((len(data) - sos) * fraction)])
    return make


def claiming(width, height):
    """A small picture whose frame header claims another size."""
    def make(folder):
        quadrants(16, 16)(folder)
        with open(folder.file("wood.jpg"), "rb") as f:
            data = bytearray(f.read())
        frame = data.index(b"\xff\xc0")
        data[frame + 5:frame + 9] = height.to_bytes(2, "big") + width.to_bytes(2, "big")
        folder.write("wood.jpg", bytes(data))
    return make


# name, how to make wood.jpg (none: no file), expected: ("exit", status,
# stdout line, stderr text) or ("shows", texel(s, t), stderr text or None).
CASES = [
    ("no wood.jpg", [], ("exit", 1, "Unable to open file: wood.jpg", None)),
    ("not a JPEG", [written(b"P6 2 2 255 ......")], ("exit", 1, None, "Not a JPEG file: starts with 0x50 0x36")),
    ("empty", [written(b"")], ("exit", 1, None, "Empty input file")),
    ("no picture", [written(b"\xff\xd8\xff\xd9")], ("exit", 1, None, "JPEG datastream contains no image")),
    ("claims 65500 x 65500", [claiming(65500, 65500)], ("exit", 1, None, "65500 x 65500 pixels is too large")),
    ("300 x 200", [quadrants(300, 200)], ("shows", quadrant_texel, None)),
    ("1024 x 1024", [quadrants(1024, 1024)], ("shows", quadrant_texel, None)),
    # As many bytes as the 256 x 256 array holds, in another shape.
    ("128 x 512", [quadrants(128, 512)], ("shows", quadrant_texel, None)),
    ("100 x 100", [quadrants(100, 100)], ("shows", quadrant_texel, None)),
    ("1 x 1", [quadrants(1, 1)], ("shows", lambda s, t: QUADRANTS[(1, 1)], None)),
    ("greyscale", [quadrants(256, 256, grey=True)], ("shows", lambda s, t: GREY[(int(t >= 0.5), int(s >= 0.5))], None)),
    # The top rows come first in the file; the picture's top is at t = 0.
    ("truncated", [truncated(0.5)], ("shows", lambda s, t: quadrant_texel(s, t) if t < 0.4 else None,
                                     "Premature end of JPEG file")),
]


CASES += [(case, [make], ("exit", 1, "Unable to open file: wood.jpg", None))
          for case, make in files_cases.unusable("wood.jpg")[:2]]


class PhotoplaneFiles(files_cases.FilesTestCase):
    program = title = "photoplane"
    cases = CASES

    def first_frame(self, win):
        return wait_frame(self.x, win)

    def surfaces(self):
        return {f"quad {quad}": lambda s, t, quad=quad: VIEW.pixel(quad_point(quad, s, t)) for quad in (1, 2)}

    def check_shows(self, prog, texel):
        self.assertEqual(shows(self.first_frame(self.window()), texel), [])


if __name__ == "__main__":
    main()
