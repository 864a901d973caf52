"""zenivo on an X server without GLX: the rendering context cannot be made,
the failure is reported, and the main window still shows and can be closed."""

from xharness import WorkFolder, XServer, main
from zenivo_common import ViewerTestCase, make_skybox


class NoContext(ViewerTestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer(server_args=("-extension", "GLX"))
        cls.x.start()

    def test_the_window_shows_and_closes_after_the_report(self):
        folder = WorkFolder()
        self.addCleanup(folder.cleanup)
        make_skybox(folder.path, "Sky", size=16)
        prog, _ = self.start(folder.path, expect_main=False)
        box = self.find_box("^Zenivo$")
        self.assertEqual(self.box_text(box), "glXChooseFBConfig: An operating-system call failed")
        self.assertTrue(self.box_has_error_icon(box))
        self.x.key(box, "Return")
        self.wait_gone(box)
        win = self.x.find_window(r"^https://zenivo\.example -Tutorial no\.1 - Skybox - $")
        self.x.close(win)
        self.assertEqual(prog.wait(), 0)
        self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
