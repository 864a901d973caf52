"""daynight's files: its two pictures, missing, short and long, its sample
data, its output, and its end by the window's close button."""

import re
import subprocess

import files_cases
from xharness import WorkFolder, bin_path, close_to, main

SIZE = 1024 * 512 * 3
RED, BLUE, GREEN, BLACK, WHITE = (200, 0, 0), (0, 0, 200), (0, 200, 0), (0, 0, 0), (255, 255, 255)
BOTTOM, TOP = (512, 500), (512, 30)   # pixels of the picture's bottom and top rows
THUMB, THUMB_FACE = (23, 10), (147, 128, 128)   # the thumb at value 0, once the slider is up
BESIDE_SLIDER = ((5, 10), (1018, 10))          # the clear colour, left and right of the slider


def written(name, data):
    return lambda folder: folder.write(name, data)


def flat(colour, pixels=SIZE // 3):
    return bytes(colour) * pixels


HALF_RED = flat(RED, 1024 * 256)
LONG_NIGHT, LONG_DAY = flat(RED) + flat(GREEN, 5000), flat(BLUE) + flat(GREEN, 5000)

# name, files to make, expected: ("exit", status, stdout line, stderr text)
# or ("shows", bottom row colour, top row colour, slider at the day end, stderr
# text or None).
CASES = [
    ("no night.raw", [written("earth.raw", bytes(SIZE))], ("exit", 1, "Unable to open file: night.raw", None)),
    # night.raw is read first.
    ("neither file", [], ("exit", 1, "Unable to open file: night.raw", None)),
    ("no earth.raw", [written("night.raw", bytes(SIZE))], ("exit", 1, "Unable to open file: earth.raw", None)),
    # Short files leave the rest black.
    ("night.raw half", [written("night.raw", HALF_RED), written("earth.raw", flat(BLUE))],
     ("shows", RED, BLACK, False, None)),
    ("night.raw empty", [written("night.raw", b""), written("earth.raw", flat(BLUE))],
     ("shows", BLACK, BLACK, False, None)),
    ("earth.raw half", [written("night.raw", bytes(BLUE)), written("earth.raw", HALF_RED)],
     ("shows", RED, BLACK, True, None)),
    # Long files give their first picture.
    ("night.raw longer", [written("night.raw", LONG_NIGHT), written("earth.raw", LONG_DAY)],
     ("shows", RED, RED, False, None)),
    ("earth.raw longer", [written("night.raw", LONG_NIGHT), written("earth.raw", LONG_DAY)],
     ("shows", BLUE, BLUE, True, None)),
]


CASES += [(case, [make, written("earth.raw", flat(BLUE))], ("exit", 1, "Unable to open file: night.raw", None))
          for case, make in files_cases.unusable("night.raw")]
CASES += [(case, [written("night.raw", flat(RED)), make], ("exit", 1, "Unable to open file: earth.raw", None))
          for case, make in files_cases.unusable("earth.raw")]


class DaynightFiles(files_cases.FilesTestCase):
    program = "daynight"
    title = "^Day, Night$"
    cases = CASES
    sample_sizes = {"night.raw": SIZE, "earth.raw": SIZE}

    def first_frame(self, win):
        # Double-buffered: the first cleared strip comes with the whole picture.
        return self.x.wait_screenshot(win, lambda img: all(img.pixel(*p) == WHITE for p in BESIDE_SLIDER)
                                      and img.pixel(*BOTTOM) != WHITE)

    def check_sample_frame(self, folder, img):
        # At value 0 the night picture, one point a pixel, row 0 at the bottom.
        with open(folder.file("night.raw"), "rb") as f:
            night = f.read()
        for column in range(3, 1024, 73):
            for row in range(25, 532, 37):
                at = 3 * (1024 * (531 - row) + column)
                self.assertEqual(img.pixel(column, row), tuple(night[at:at + 3]), (column, row))

    def check_shows(self, prog, bottom, top, at_day_end):
        """Reads the picture's bottom and top rows (one frame: the window is double-buffered)."""
        prog.wait_line(r"reshape\(1024, 532\)")
        win = self.window()
        if at_day_end:
            self.x.wait_pixel(win, *THUMB, close_to(THUMB_FACE, 1))
            self.x.drag(win, [(33, 10), (1010, 10), (995, 10)])
            prog.wait_line(re.escape('We got a "slider(1.000000)" event'))
        self.x.wait_pixel(win, *BOTTOM, close_to(bottom))
        self.assertEqual(self.x.screenshot(win).pixel(*TOP), top)
        self.assertTrue(prog.running(), prog.stderr)

    def test_a_reader_that_goes_away_does_not_end_the_program(self):
        with WorkFolder() as folder:
            folder.write("night.raw", flat(RED))
            folder.write("earth.raw", bytes(SIZE))
            self.x.wait_no_window(self.title)
            proc = subprocess.Popen([bin_path("daynight")], cwd=folder.path, env=self.x.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            proc.stdout.close()
            try:
                win = self.window()
                self.x.wait_pixel(win, *BOTTOM, close_to(RED))   # drawn after the reshape line
                self.x.wait_pixel(win, *THUMB, close_to(THUMB_FACE, 1))
                self.x.move_in(win, 600, 10)
                self.x.click()
                self.x.wait_pixel(win, *BOTTOM, lambda p: p != RED)
                self.assertIsNone(proc.poll())
            finally:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    main()
