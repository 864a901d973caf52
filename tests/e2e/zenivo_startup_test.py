"""zenivo's start-up geometry: the window, frame included, is centred on the
screen once the window manager's frame is known."""

from xharness import WorkFolder, main
from zenivo_common import ViewerTestCase, make_skybox


class StartUp(ViewerTestCase):
    def test_the_framed_window_starts_centred(self):
        folder = WorkFolder()
        self.addCleanup(folder.cleanup)
        make_skybox(folder.path, "Sky", size=16)
        prog, win = self.start(folder.path)

        def centred():
            left, top, w, h = self.outer(win)
            return (w, h) != (640, 480) and (left, top) == ((1280 - w) // 2, (1024 - h) // 2)
        try:
            self.x._until(centred, 10, "the framed window centred")
        except AssertionError:
            self.fail(f"outer bounds {self.outer(win)}")
        self.assertEqual(self.outer(win)[2:], (642, 505))  # openbox's frame around 640 x 480
        self.x.key(win, "Escape")
        self.assertEqual(prog.wait(), 0)
        self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
