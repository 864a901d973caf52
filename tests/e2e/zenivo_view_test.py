"""zenivo's view: the start caption, the faces in every direction, drags,
the wheel, held keys, the view keys, automatic scrolling, full screen,
centring, growing and shrinking, and Esc."""

from xharness import WorkFolder, main
from zenivo_common import ViewerTestCase, make_skybox, status


class View(ViewerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = WorkFolder()
        make_skybox(cls.folder.path, "Bravo", "long", 128)
        make_skybox(cls.folder.path, "alpha", "short", 256, ("png", "jpg", "tga", "bmp", "png", "jpg"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()
        super().tearDownClass()

    def setUp(self):
        if not hasattr(View, "prog") or not View.prog.running():
            View.prog, View.win = self.start(self.folder.path, stop_at_end=False)
            View.start_caption = self.first_caption
        self.prog, self.win = View.prog, View.win
        self.x.key(self.win, "r")
        self.wait_caption(self.win, lambda s: s[2:5] == (90, 0, 65))

    def drag(self, *points):
        self.x.drag(self.win, list(points))

    def test_a_start_caption_and_the_front_face(self):
        self.assertEqual(View.start_caption, "Zenivo v1.01          alpha   256   90°   0°   65°")
        self.assert_face_upright(self.win, 1)

    def test_turned_views_show_each_face_upright(self):
        cases = [  # drag points, heading, elevation, face
            ([(500, 240), (320, 240)], 180, 0, 4),
            ([(140, 240), (320, 240)], 0, 0, 5),
            ([(620, 240), (440, 240), (260, 240)], 270, 0, 0),
            ([(320, 440), (320, 280), (320, 100)], 90, 80, 3),
            ([(320, 20), (320, 200), (320, 380)], 90, -80, 2),
        ]
        for points, heading, elevation, face in cases:
            with self.subTest(face=face):
                self.x.key(self.win, "r")
                self.wait_caption(self.win, lambda s: s[2:5] == (90, 0, 65))
                self.drag(*points)
                self.wait_caption(self.win, lambda s: s[2:4] == (heading, elevation))
                self.assert_face_upright(self.win, face)

    def test_drag_factors_and_the_elevation_stop(self):
        self.drag((300, 200), (340, 220))
        self.wait_caption(self.win, lambda s: s[2:4] == (70, -5))
        self.drag((300, 20), (300, 400), (300, 470))
        self.wait_caption(self.win, lambda s: s[3] == -80)
        self.drag((300, 100), (300, 110))
        self.assertEqual(self.caption(self.win)[3], -80)

    def test_held_left_turns_and_shows_the_key(self):
        self.x.key_down(self.win, "Left")
        try:
            s = self.wait_caption(self.win, lambda s: s[5] == 37 and s[2] >= 95)
        finally:
            self.x.key_up("Left")
        self.assertTrue(self.x.window_name(self.win).endswith("   key=37"))
        self.x.key(self.win, "Home")
        self.wait_caption(self.win, lambda s: s[5] is None and s[2] == 90)

    def test_wheel_zooms_by_notches_within_limits(self):
        self.x.move_in(self.win, 320, 240)
        self.x.click(4)
        self.wait_caption(self.win, lambda s: s[4] == 64)   # 63.8
        self.x.click(5, repeat=3)
        self.wait_caption(self.win, lambda s: s[4] == 67)   # 67.4
        self.x.click(4, repeat=50)
        self.wait_caption(self.win, lambda s: s[4] == 10)
        self.x.click(5, repeat=140)
        self.wait_caption(self.win, lambda s: s[4] == 170, timeout=30)

    def test_scroll_keys_turn_the_view_by_itself(self):
        self.x.type(self.win, "ddddd")
        self.wait_caption(self.win, lambda s: s[2] <= 80)
        self.x.key(self.win, "q")
        # Stopped, whatever time passes: the ticks of the timer are counted
        # by a held S, which tilts the view a degree a tick. Forty ticks of
        # the scroll still going would turn it by four degrees.
        self.x.key_down(self.win, "s")
        try:
            before = self.wait_caption(self.win, lambda s: abs(s[3]) >= 5)
            after = self.wait_caption(self.win, lambda s: abs(s[3]) >= 65)
        finally:
            self.x.key_up("s")
        self.assertGreaterEqual(abs(after[3]) - abs(before[3]), 40)
        self.assertEqual(after[2], before[2])
        self.x.type(self.win, "aaa")
        start = self.caption(self.win)[2]
        self.wait_caption(self.win, lambda s: s[2] >= start + 5)
        self.x.key(self.win, "q")

    def test_view_keys(self):
        cases = [  # key, heading, elevation, field of view after the set-up view (70, -5, 63)
            ("Home", 90, -5, 63), ("End", 70, 0, 63), ("Insert", 70, -5, 65), ("F8", 70, -5, 65),
            ("F9", 90, 0, 65), ("r", 90, 0, 65), ("v", 70, 0, 63), ("z", 70, -5, 65),
            ("h", 90, -5, 63), ("F7", 70, 0, 63),
            ("function", 90, 0, 65),  # the character U+0192, code 131 of Windows-1252
        ]
        self.x.move_in(self.win, 320, 240)
        for key, heading, elevation, fov in cases:
            with self.subTest(key=key):
                self.x.key(self.win, "r")
                self.wait_caption(self.win, lambda s: s[2:5] == (90, 0, 65))
                self.drag((300, 200), (340, 220))
                self.x.click(4, repeat=2)
                self.wait_caption(self.win, lambda s: s[2:5] == (70, -5, 63))
                self.x.key(self.win, key)
                self.wait_caption(self.win, lambda s: s[2:5] == (heading, elevation, fov))

    def test_full_screen_keys(self):
        normal = self.x.geometry(self.win)
        for how in ["F6", "double click", "Return", "f", "Tab"]:
            with self.subTest(how=how):
                if how == "double click":
                    self.x.move_in(self.win, 200, 200)
                    self.x.click(1, repeat=2)
                else:
                    self.x.key(self.win, how)
                self.x._until(lambda: self.x.geometry(self.win)[2:] == (1280, 1024), 10, "full screen")
                self.x.key(self.win, "F6")
                self.x._until(lambda: self.x.geometry(self.win)[2:] == normal[2:], 10, "normal window")


class Window(ViewerTestCase):
    """Centring, growing and shrinking, then Esc, on a viewer of its own."""

    def test_centre_grow_shrink_and_escape(self):
        with WorkFolder() as folder:
            make_skybox(folder.path, "Sky", "long", 64)
            prog, win = self.start(folder.path)
            self.x._x("xdotool", "windowmove", "--sync", str(win), "5", "7")
            self.x._until(lambda: self.outer(win)[:2] == (5, 7), 10, "the window to move")
            self.x.key(win, "c")
            _, _, w, h = self.outer(win)
            self.x._until(lambda: self.outer(win) == ((1280 - w) // 2, (1024 - h) // 2, w, h), 10,
                          "the window centred")
            x0, y0, w0, h0 = self.x.geometry(win)

            self.x.key(win, "p")
            self.x._until(lambda: self.x.geometry(win) == (x0 - 4, y0 - 4, w0 + 8, h0 + 8), 10, "grown")
            self.x.key(win, "o")
            self.x._until(lambda: self.x.geometry(win) == (x0, y0, w0, h0), 10, "shrunk")

            self.x.type(win, "o" * 45)
            self.x._until(lambda: self.outer(win)[2:] == (480, 200), 10, "the 480 x 200 floor")
            floor = self.x.geometry(win)
            self.x.type(win, "ooo")
            self.x.key(win, "r")
            self.wait_caption(win, lambda s: True)
            self.assertEqual(self.x.geometry(win), floor)

            self.x.key(win, "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertNoSanitizerReport(prog)

    def test_window_keys_right_after_leaving_full_screen(self):
        # The key follows F6 at once, before the window manager has restored
        # the window: it must work from the normal bounds all the same.
        with WorkFolder() as folder:
            make_skybox(folder.path, "Sky", "long", 64)
            prog, win = self.start(folder.path)
            self.x._x("xdotool", "windowmove", "--sync", str(win), "40", "30")
            self.x._until(lambda: self.outer(win)[:2] == (40, 30), 10, "the window to move")
            _, _, w, h = self.outer(win)
            cases = [  # key, outer bounds after it
                ("p", (36, 26, w + 8, h + 8)),
                ("o", (40, 30, w, h)),
                ("c", ((1280 - w) // 2, (1024 - h) // 2, w, h)),
            ]
            for key, after in cases:
                with self.subTest(key=key):
                    self.x.key(win, "F6")
                    self.x._until(lambda: self.x.geometry(win)[2:] == (1280, 1024), 10, "full screen")
                    self.x.key(win, "F6", key, delay_ms=1)
                    try:
                        self.x._until(lambda: self.outer(win) == after, 10, f"bounds {after}")
                    except AssertionError:
                        self.fail(f"outer bounds {self.outer(win)}, not {after}")
            self.x.key(win, "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
