"""daynight's files: its two pictures, missing, short and long, and its output."""

import os
import re
import subprocess

from xharness import ProgramTestCase, WorkFolder, XServer, bin_path, close_to, main

SIZE = 1024 * 512 * 3
RED, BLUE, GREEN, BLACK = (200, 0, 0), (0, 0, 200), (0, 200, 0), (0, 0, 0)
BOTTOM, TOP = (512, 500), (512, 30)   # pixels of the picture's bottom and top rows
THUMB, THUMB_FACE = (23, 10), (147, 128, 128)   # the thumb at value 0, once the slider is up


class MissingFiles(ProgramTestCase):
    def run_in(self, folder):
        with XServer() as x:
            prog = x.run([bin_path("daynight")], cwd=folder.path)
            status = prog.wait(timeout=30)
            self.assertNoSanitizerReport(prog)
            return status, prog.lines

    def test_missing_files_end_with_status_1(self):
        cases = [({"earth.raw": bytes(SIZE)}, "night.raw"),
                 ({}, "night.raw"),                      # night.raw is read first
                 ({"night.raw": bytes(SIZE)}, "earth.raw")]
        for files, missing in cases:
            with WorkFolder() as folder:
                for name, data in files.items():
                    folder.write(name, data)
                self.assertEqual(self.run_in(folder), (1, [f"Unable to open file: {missing}"]), files.keys())

    def test_files_are_read_after_the_window_exists(self):
        with WorkFolder() as folder, XServer() as x:
            # A named pipe holds the program in its read of night.raw.
            os.mkfifo(folder.file("night.raw"))
            prog = x.run([bin_path("daynight")], cwd=folder.path)
            x.find_window("^Day, Night$")
            # Not blocking: with no reader left this fails instead of waiting.
            pipe = os.open(folder.file("night.raw"), os.O_WRONLY | os.O_NONBLOCK)
            os.write(pipe, bytes(RED) * 100)
            os.close(pipe)
            self.assertEqual(prog.wait(timeout=30), 1)
            self.assertEqual(prog.lines, ["Unable to open file: earth.raw"])


class ShortAndLongFiles(ProgramTestCase):
    def check(self, night, earth, bottom, top, at_day_end=False):
        """Starts the program on these files and reads the picture's bottom and
        top rows (one frame: the window is double-buffered)."""
        with WorkFolder() as folder, XServer() as x:
            folder.write("night.raw", night)
            folder.write("earth.raw", earth)
            prog = x.run([bin_path("daynight")], cwd=folder.path)
            prog.wait_line(r"reshape\(1024, 532\)")
            win = x.find_window("^Day, Night$")
            if at_day_end:
                x.wait_pixel(win, *THUMB, close_to(THUMB_FACE, 1))
                x.drag(win, [(33, 10), (1010, 10), (995, 10)])
                prog.wait_line(re.escape('We got a "slider(1.000000)" event'))
            x.wait_pixel(win, *BOTTOM, close_to(bottom))
            self.assertEqual(x.screenshot(win).pixel(*TOP), top)
            self.assertTrue(prog.running(), prog.stderr)
            self.assertNoSanitizerReport(prog)

    def test_short_file_leaves_the_rest_black(self):
        half = bytes(RED) * (1024 * 256)
        self.check(half, bytes(BLUE) * (SIZE // 3), RED, BLACK)
        self.check(b"", bytes(BLUE) * (SIZE // 3), BLACK, BLACK)
        self.check(bytes(BLUE) * 3, half, RED, BLACK, at_day_end=True)

    def test_long_file_uses_its_first_picture(self):
        long_night = bytes(RED) * (SIZE // 3) + bytes(GREEN) * 5000
        long_day = bytes(BLUE) * (SIZE // 3) + bytes(GREEN) * 5000
        self.check(long_night, long_day, RED, RED)
        self.check(long_night, long_day, BLUE, BLUE, at_day_end=True)


class Output(ProgramTestCase):
    def test_a_reader_that_goes_away_does_not_end_the_program(self):
        with WorkFolder() as folder, XServer() as x:
            folder.write("night.raw", bytes(RED) * (SIZE // 3))
            folder.write("earth.raw", bytes(SIZE))
            proc = subprocess.Popen([bin_path("daynight")], cwd=folder.path, env=x.env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            proc.stdout.close()
            try:
                win = x.find_window("^Day, Night$")
                x.wait_pixel(win, *BOTTOM, close_to(RED))   # drawn after the reshape line
                x.wait_pixel(win, *THUMB, close_to(THUMB_FACE, 1))
                x.move_in(win, 600, 10)
                x.click()
                x.wait_pixel(win, *BOTTOM, lambda p: p != RED)
                self.assertIsNone(proc.poll())
            finally:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    main()
