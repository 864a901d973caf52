"""zenivo's start-up geometry: the window, frame included, is 640 x 480 and
centred on the screen once the window manager's frame is known."""

from xharness import WorkFolder, main
from zenivo_common import ViewerTestCase, make_skybox


class StartUp(ViewerTestCase):
    def test_the_framed_window_starts_centred(self):
        folder = WorkFolder()
        self.addCleanup(folder.cleanup)
        make_skybox(folder.path, "Sky", size=16)
        prog, win = self.start(folder.path)

        # Framed, the window is 640 x 480 outside (openbox's frame included)
        # and in the middle of the 1280 x 1024 screen.
        def framed_and_centred():
            return self.x.geometry(win)[2:] != (640, 480) and self.outer(win) == (320, 272, 640, 480)
        try:
            self.x._until(framed_and_centred, 10, "the framed window centred")
        except AssertionError:
            self.fail(f"outer bounds {self.outer(win)}, inside {self.x.geometry(win)}")
        self.x.key(win, "Escape")
        self.assertEqual(prog.wait(), 0)
        self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
