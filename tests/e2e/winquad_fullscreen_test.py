"""winquad's full-screen paths. It asks for exactly 640x480 at 16 bits per
pixel. Xvfb's usual screen (1280x1024 at 24 bits) has no such mode, so there
the request is refused and the windowed-mode question comes up. A screen at
16 bits to which RandR has added a 640x480 mode has it: there the program
really switches the mode, and the test watches the screen's CRTC."""

import unittest

import winquad_support as wq

REFUSED = "OPENGL"


class FullScreen(wq.WinquadTestCase):
    TOLERANCE = 10
    extra_mode = None  # (width, height) added to the screen's modes before the program starts

    def setUp(self):
        super().setUp()
        self.modes = wq.DisplayModes(self.x.display)
        self.addCleanup(self.modes.close)  # runs before the server stops
        if self.extra_mode:
            self.modes.add_mode(*self.extra_mode)
        wq.make_picture(self.folder)
        self.run_winquad()

    def window_ids(self):
        return [row[0] for row in self.x.live_tree() if row[1] == wq.TITLE]

    def shows(self, fullscreen, scheme):
        """The program's window once it is the only one, is (or is not) full
        screen and shows the picture of the scheme; fails the test otherwise.
        F1 takes the old window out of full screen before destroying it, and
        X ids come back (a new window may carry the id of an earlier one), so
        neither the id nor the mode alone tells the new window from the old:
        each poll looks the window up again, and the new picture settles it."""
        found = []

        def find():
            ids = self.window_ids()
            if len(ids) != 1:
                return None
            try:
                in_mode = ("_NET_WM_STATE_FULLSCREEN" in self.x.net_wm_state(ids[0])) == fullscreen
            except RuntimeError:  # gone meanwhile
                return None
            found[:] = ids if in_mode else []
            return found[0] if found else None
        colours = wq.expected_colours(scheme)
        self.assertEqual(wq.wait_picture(self.x, find, colours, tolerance=self.TOLERANCE), {},
                         f"full screen {fullscreen}, scheme {scheme}")
        return found[0]


class RefusedMode(FullScreen):
    def test_yes_then_yes_goes_on_windowed(self):
        self.x.answer_box("Start FullScreen?", "Return")
        self.x.answer_box(REFUSED, "Return")
        win = self.x.find_window(wq.TITLE)
        self.assertEqual(self.x.geometry(win)[2:], (640, 480))
        self.assertEqual(wq.wait_picture(self.x, win, wq.expected_colours()), {})
        self.assertEqual(self.modes.current(), (1280, 1024))
        self.x.key(win, "Escape")
        self.ends_with_zero()

    def test_yes_then_no_closes_the_program(self):
        self.x.answer_box("Start FullScreen?", "Return")
        self.x.answer_box(REFUSED, "Escape")
        self.x.answer_box("ERROR", "Return")  # "Program Will Now Close."
        self.ends_with_zero()
        self.assertEqual(self.window_ids(), [])

    def test_f1_and_back_asks_each_time_and_decodes_the_picture_again(self):
        self.x.answer_box("Start FullScreen?", "Escape")
        win = self.x.find_window(wq.TITLE)
        self.assertEqual(wq.wait_picture(self.x, win, wq.expected_colours(0)), {})
        for scheme in (1, 0):
            wq.make_picture(self.folder, scheme=scheme)
            self.x.key(win, "F1")
            self.x.answer_box(REFUSED, "Return")  # the old window is gone before the question comes
            win = self.x.find_window(wq.TITLE)
            self.assertEqual(self.x.geometry(win)[2:], (640, 480))
            self.assertEqual(wq.wait_picture(self.x, win, wq.expected_colours(scheme)), {}, f"scheme {scheme}")
        self.x.key(win, "Escape")
        self.ends_with_zero()

    def test_a_refused_toggle_answered_no_ends_the_program(self):
        self.x.answer_box("Start FullScreen?", "Escape")
        win = self.x.find_window(wq.TITLE)
        self.x.key(win, "F1")
        self.x.answer_box(REFUSED, "Escape")
        self.x.answer_box("ERROR", "Return")
        self.ends_with_zero()


class SizeRightDepthWrong(FullScreen):
    extra_mode = (640, 480)  # at the screen's 24 bits

    def test_640_by_480_at_24_bits_is_not_the_mode_asked_for(self):
        self.x.answer_box("Start FullScreen?", "Return")
        self.x.answer_box(REFUSED, "Return")
        win = self.x.find_window(wq.TITLE)
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.x.net_wm_state(win))
        self.assertEqual(self.modes.current(), (1280, 1024))
        self.x.key(win, "Escape")
        self.ends_with_zero()


class ExactMode(FullScreen):
    screen = "1280x1024x16"
    extra_mode = (640, 480)
    TOLERANCE = 14  # 5 and 6 bits a channel

    def test_yes_switches_the_mode_and_f1_restores_it_and_back(self):
        self.x.answer_box("Start FullScreen?", "Return")
        win = self.shows(True, 0)
        self.x._until(lambda: self.modes.current() == (640, 480), 20, "the 640x480 mode")
        self.assertEqual(self.x.geometry(win), (0, 0, 640, 480))

        wq.make_picture(self.folder, scheme=1)
        self.x.key(win, "F1")
        win = self.shows(False, 1)
        self.x._until(lambda: self.modes.current() == (1280, 1024), 20, "the screen's own mode back")
        self.assertEqual(self.x.geometry(win)[2:], (640, 480))

        wq.make_picture(self.folder, scheme=0)
        self.x.key(win, "F1")
        win = self.shows(True, 0)
        self.x._until(lambda: self.modes.current() == (640, 480), 20, "the 640x480 mode again")
        self.x.key(win, "Escape")
        self.ends_with_zero()
        self.assertEqual(self.modes.current(), (1280, 1024))


if __name__ == "__main__":
    unittest.main()
