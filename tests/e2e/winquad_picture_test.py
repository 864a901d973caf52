"""The picture winquad reads, "data/texture/image2.jpg": missing, corrupt,
cut short, of a width whose rows are not a multiple of 4 bytes, greyscale."""

import unittest

import winquad_support as wq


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

    def test_missing_picture_is_reported_over_the_window_and_ends_with_zero(self):
        self.start_windowed()
        box = self.x.find_named("ERROR")  # "Error loading jpg file."
        win = self.x.find_window(wq.TITLE)
        owner = self.x._x("xprop", "-id", str(box[0]), "WM_TRANSIENT_FOR")
        self.assertRegex(owner, rf"window id # 0x0*{win:x}\b")  # the box belongs to the window
        self.assertTrue(self.prog.running())
        self.x.answer_box("ERROR", "Return")
        self.assertEqual(self.prog.wait(), 0)
        self.assertEqual(self.prog.stderr, "")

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
