"""winquad's full-screen paths. It asks for exactly 640x480 at 16 bits per
pixel. Xvfb's usual screen (1280x1024 at 24 bits) has no such mode, so there
the request is refused and the windowed-mode question comes up. A screen at
16 bits to which RandR has added a 640x480 mode has it: there the program
really switches the mode, and the test watches the screen's CRTC."""

import unittest

from xharness import ProgramTestCase, WorkFolder, XServer
import winquad_support as wq

REFUSED = "OPENGL"


class FullScreen(ProgramTestCase):
    screen = "1280x1024x24"
    extra_mode = None  # (width, height) added to the screen's modes before the program starts

    def setUp(self):
        self.x = XServer(screen=self.screen)
        self.x.start()
        self.addCleanup(self.x.stop)
        self.modes = wq.DisplayModes(self.x.display)
        self.addCleanup(self.modes.close)  # runs before the server stops
        if self.extra_mode:
            self.modes.add_mode(*self.extra_mode)
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)
        wq.make_picture(self.folder)
        self.prog = wq.start(self.x, self.folder)

    def ends_with_zero(self):
        self.assertEqual(self.prog.wait(), 0)
        self.assertNoSanitizerReport(self.prog)
        self.assertEqual(self.prog.stderr, "")

    def window_ids(self):
        return [row[0] for row in self.x.live_tree() if row[1] == wq.TITLE]

    def window_in_mode(self, fullscreen):
        """The program's window once it is (or is not) full screen. A rebuilt
        window may get the X id of the one it replaces, so the mode tells them apart."""
        def look():
            for win in self.window_ids():
                try:
                    if ("_NET_WM_STATE_FULLSCREEN" in self.x.net_wm_state(win)) == fullscreen:
                        return win
                except RuntimeError:  # gone meanwhile
                    pass
            return None
        return self.x._until(look, 20, f"the program's window, full screen {fullscreen}")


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
        win = self.window_in_mode(True)
        self.x._until(lambda: self.modes.current() == (640, 480), 20, "the 640x480 mode")
        self.assertEqual(self.x.geometry(win), (0, 0, 640, 480))
        self.assertEqual(wq.wait_picture(self.x, win, wq.expected_colours(0), tolerance=self.TOLERANCE), {})

        wq.make_picture(self.folder, scheme=1)
        self.x.key(win, "F1")
        win = self.window_in_mode(False)
        self.x._until(lambda: self.modes.current() == (1280, 1024), 20, "the screen's own mode back")
        self.assertEqual(self.x.geometry(win)[2:], (640, 480))
        self.assertEqual(wq.wait_picture(self.x, win, wq.expected_colours(1), tolerance=self.TOLERANCE), {})

        wq.make_picture(self.folder, scheme=0)
        self.x.key(win, "F1")
        win = self.window_in_mode(True)
        self.x._until(lambda: self.modes.current() == (640, 480), 20, "the 640x480 mode again")
        self.assertEqual(wq.wait_picture(self.x, win, wq.expected_colours(0), tolerance=self.TOLERANCE), {})
        self.x.key(win, "Escape")
        self.ends_with_zero()
        self.assertEqual(self.modes.current(), (1280, 1024))


if __name__ == "__main__":
    unittest.main()
