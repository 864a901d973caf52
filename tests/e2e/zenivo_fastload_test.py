"""The faces read on threads and the mipmaps made by our own box filter put
the same pixels on screen as the faces read one by one with GLU's mipmaps
(zenivo_serial), at five views, one of them minified at a field of view of
170° on 2048² faces."""

from xharness import WorkFolder, bin_path, main
from zenivo_common import MAIN, ViewerTestCase, make_skybox

VIEWS = [  # name, what brings the view about (after a reset), caption angles
    ("start", [], (90, 0, 65)),
    ("left face", [("drag", [(500, 240), (320, 240)])], (180, 0, 65)),
    ("ceiling", [("drag", [(320, 440), (320, 280), (320, 100)])], (90, 80, 65)),
    ("corner", [("drag", [(300, 200), (340, 220)])], (70, -5, 65)),
    ("minified", [("wheel", 140)], (90, 0, 170)),
]


class FastLoad(ViewerTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = WorkFolder()
        make_skybox(cls.folder.path, "Sky", "long", 2048, ("jpg", "png", "bmp", "tga", "jpg", "jpg"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()
        super().tearDownClass()

    def views(self, program):
        prog = self.x.run([bin_path(program)], cwd=self.folder.path)
        self.addCleanup(prog.stop)
        win = self.x.find_window(MAIN)
        self.wait_caption(win, lambda s: s[:2] == ("Sky", 2048), timeout=60)
        shots = {}
        for name, steps, angles in VIEWS:
            self.x.key(win, "r")
            self.wait_caption(win, lambda s: s[2:5] == (90, 0, 65))
            for kind, arg in steps:
                if kind == "drag":
                    self.x.drag(win, arg)
                else:
                    self.x.move_in(win, 320, 240)
                    self.x.click(5, repeat=arg)
            self.wait_caption(win, lambda s: s[2:5] == angles, timeout=30)
            shots[name] = self.x.screenshot(win)
        prog.stop()
        return shots

    def test_same_pixels_as_the_serial_path(self):
        fast, serial = self.views("zenivo"), self.views("zenivo_serial")
        for name, _, _ in VIEWS:
            with self.subTest(view=name):
                a, b = fast[name], serial[name]
                self.assertEqual((a.width, a.height), (b.width, b.height))
                differing = sum(1 for i in range(0, len(a._data), 3) if a._data[i:i + 3] != b._data[i:i + 3])
                self.assertEqual(differing, 0, f"{differing} pixels differ")
        # The minified view really is another picture than the start view.
        self.assertNotEqual(fast["minified"]._data, fast["start"]._data)


if __name__ == "__main__":
    main()
