"""winquad in a window: the start-up question answered No, the picture on the
square, resizing, minimising, and the two ways to end it."""

import unittest

from xharness import ProgramTestCase, WorkFolder, XServer
import winquad_support as wq


class WindowedRun(wq.WinquadTestCase):
    def setUp(self):
        super().setUp()
        wq.make_picture(self.folder)
        self.run_winquad()
        self.x.answer_box("Start FullScreen?", "Escape")  # No
        self.win = self.x.find_window(wq.TITLE)

    def test_no_opens_a_640_by_480_window_with_the_picture_upright(self):
        self.assertEqual(self.x.geometry(self.win)[2:], (640, 480))
        self.assertEqual(self.x.window_name(self.win), wq.TITLE)
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.x.net_wm_state(self.win))
        self.assertEqual(wq.wait_picture(self.x, self.win, wq.expected_colours()), {})
        self.assertEqual(self.x.screenshot(self.win).pixel(5, 5), wq.BLACK)
        self.x.key(self.win, "Escape")
        self.ends_with_zero()

    def test_closing_the_window_ends_with_zero(self):
        self.assertEqual(wq.wait_picture(self.x, self.win, wq.expected_colours()), {})
        self.x.close(self.win)
        self.ends_with_zero()

    def test_resizing_keeps_the_square_in_the_middle_and_a_flat_window_is_harmless(self):
        self.x._x("xdotool", "windowsize", "--sync", str(self.win), "320", "240")
        self.assertEqual(self.x.geometry(self.win)[2:], (320, 240))
        self.assertEqual(wq.wait_picture(self.x, self.win, wq.expected_colours(), 320, 240), {})
        # X has no windows of height 0; the flattest one it allows.
        self.x._x("xdotool", "windowsize", "--sync", str(self.win), "640", "1")
        self.assertEqual(self.x.geometry(self.win)[3], 1)
        self.x._x("xdotool", "windowsize", "--sync", str(self.win), "640", "480")
        self.assertEqual(wq.wait_picture(self.x, self.win, wq.expected_colours()), {})
        self.assertTrue(self.prog.running())
        self.x.key(self.win, "Escape")
        self.ends_with_zero()

    def test_minimised_and_restored_it_goes_on(self):
        self.x._x("xdotool", "windowminimize", "--sync", str(self.win))
        # The window manager marks it hidden in its own time.
        self.x._until(lambda: "_NET_WM_STATE_HIDDEN" in self.x.net_wm_state(self.win), 10, "the window hidden")
        self.assertTrue(self.prog.running())
        self.x.activate(self.win)
        self.assertEqual(wq.wait_picture(self.x, self.win, wq.expected_colours()), {})
        self.x.key(self.win, "Escape")
        self.ends_with_zero()


class NoGlOnTheScreen(wq.WinquadTestCase):
    screen = "1280x1024x8"  # the X server offers no GLX at 8 bits a pixel

    def test_the_window_creation_error_is_reported_and_the_program_ends_with_one(self):
        wq.make_picture(self.folder)
        self.run_winquad()
        self.x.answer_box("Start FullScreen?", "Escape")
        self.x.answer_box("ERROR", "Return")  # "Window Creation Error."
        self.assertEqual(self.prog.wait(), 1)
        self.assertNoSanitizerReport(self.prog)
        # The box text again on standard error, with SDL's reason.
        self.assertRegex(self.prog.stderr, r"^winquad: Window Creation Error\. \(.+\)$")
        self.assertEqual([row for row in self.x.live_tree() if row[1] == wq.TITLE], [])


class ScreenSaverHeldOff(ProgramTestCase):
    def test_the_screen_saver_stays_off_while_the_window_is_in_front(self):
        with XServer() as x, WorkFolder() as folder:
            saver = wq.ScreenSaver(x.display)
            try:
                self.check_held_off(x, folder, saver)
            finally:
                saver.close()  # before the server goes, or libX11 ends this process

    def check_held_off(self, x, folder, saver):
        saver.set_timeout(1)
        # Without the program the server's saver comes on after a second without input.
        x._until(lambda: saver.state()[0], 10, "the screen saver to come on")
        wq.make_picture(folder)
        prog = wq.start(x, folder)
        x.answer_box("Start FullScreen?", "Escape")  # a key press: the saver goes off
        win = x.find_window(wq.TITLE)
        self.assertEqual(wq.wait_picture(x, win, wq.expected_colours()), {})
        x._until(lambda: saver.state()[1] > 3000, 10, "three seconds without input")
        self.assertFalse(saver.state()[0])
        x.key(win, "Escape")
        self.assertEqual(prog.wait(), 0)
        self.assertNoSanitizerReport(prog)

if __name__ == "__main__":
    unittest.main()
