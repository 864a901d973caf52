"""The picture winquad reads, "data/texture/image2.jpg": missing, corrupt,
cut short, of a width whose rows are not a multiple of 4 bytes, greyscale."""

import os
import subprocess
import unittest

import winquad_support as wq
from xharness import bin_path


class Picture(wq.WinquadTestCase):
    def start_windowed(self):
        self.run_winquad()
        self.x.answer_box("Start FullScreen?", "Escape")

    def shows(self, colours):
        win = self.x.find_window(wq.TITLE)
        self.assertEqual(wq.wait_picture(self.x, win, colours), {})
        self.x.key(win, "Escape")
        self.assertEqual(self.prog.wait(), 0)
        self.assertNoSanitizerReport(self.prog)

    def test_missing_picture_is_reported_over_the_window_and_ends_with_one(self):
        self.start_windowed()
        box = self.x.find_named("ERROR")  # "Error loading jpg file."
        win = self.x.find_window(wq.TITLE)
        owner = self.x._x("xprop", "-id", str(box[0]), "WM_TRANSIENT_FOR")
        self.assertRegex(owner, rf"window id # 0x0*{win:x}\b")  # the box belongs to the window
        self.assertTrue(self.prog.running())
        self.x.answer_box("ERROR", "Return")
        self.assertEqual(self.prog.wait(), 1)
        self.assertEqual(self.prog.stderr, "winquad: data/texture/image2.jpg: no such file")

    def test_a_picture_that_is_not_a_regular_file_is_reported_at_once(self):
        for make, reason in [(os.mkfifo, "not a regular file"), (os.mkdir, "not a regular file")]:
            with self.subTest(reason=reason, kind=make.__name__):
                path = self.folder.file(wq.PICTURE)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                make(path)
                self.start_windowed()
                self.x.answer_box("ERROR", "Return")
                self.assertEqual(self.prog.wait(), 1)
                self.assertEqual(self.prog.stderr, f"winquad: data/texture/image2.jpg: {reason}")
                self.assertNoSanitizerReport(self.prog)
                os.rmdir(path) if make is os.mkdir else os.unlink(path)
                self.x.wait_no_window(wq.TITLE)

    def test_no_display_ends_with_one_and_one_line(self):
        env = {k: v for k, v in self.x.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        res = subprocess.run([bin_path("winquad")], cwd=self.folder.path, env=env, capture_output=True,
                             text=True, timeout=60)
        # No box can be shown, so none is tried.
        self.assertEqual((res.returncode, res.stdout, res.stderr),
                         (1, "", "winquad: cannot open display (DISPLAY is not set)\n"))

    def test_corrupt_picture_ends_with_one_and_the_library_message(self):
        self.folder.write(wq.PICTURE, b"not a jpeg at all")
        self.start_windowed()
        self.assertEqual(self.prog.wait(), 1)
        self.assertIn("Not a JPEG file: starts with 0x6e 0x6f", self.prog.stderr)
        self.assertNoSanitizerReport(self.prog)

    def test_picture_cut_short_still_shows_with_a_warning(self):
        wq.make_picture(self.folder)
        with open(self.folder.file(wq.PICTURE), "rb") as f:
            whole = f.read()
        self.folder.write(wq.PICTURE, whole[:len(whole) * 2 // 3])
        self.start_windowed()
        colours = wq.expected_colours()
        del colours["bottom-left"], colours["bottom-right"]  # what the lost end held
        self.shows(colours)
        self.assertIn("Premature end of JPEG file", self.prog.stderr)

    def test_rows_not_a_multiple_of_four_bytes_show_correctly(self):
        wq.make_picture(self.folder, 301, 200)
        self.start_windowed()
        self.shows(wq.expected_colours())
        self.assertEqual(self.prog.stderr, "")

    def test_greyscale_picture_shows_in_grey(self):
        wq.make_picture(self.folder, 301, 200, greyscale=True)
        self.start_windowed()
        self.shows(wq.expected_colours(greyscale=True))


if __name__ == "__main__":
    unittest.main()
