"""zenivo FILE: one sky the importer reads (a panorama, a cross, a KTX2 or
DDS cube map), shown as a one-entry catalogue named after the file,
converted in memory with nothing written; a file that cannot be read asks
once with the reason."""

import os
import subprocess

from xharness import WorkFolder, bin_path, main, run_tool
from skyboximport_common import Picture, folder_listing, import_skybox, panorama_direction
from zenivo_common import FACE_COLOURS, MAIN, STATUS, ViewerTestCase, is_face, make_skybox

ENGLISH = {"LC_ALL": "", "LC_MESSAGES": "", "LANG": "en_US.UTF-8"}

# The viewer's face of a direction (+Z ahead at start, +X right, +Y up).
AXIS_FACES = {(2, 1): 1, (2, -1): 0, (1, 1): 3, (1, -1): 2, (0, 1): 5, (0, -1): 4}


def face_of(d):
    axis = max(range(3), key=lambda i: abs(d[i]))
    return AXIS_FACES[(axis, 1 if d[axis] > 0 else -1)]


def coded_panorama(width):
    """Each pixel in the plate colour of the face its direction lies on."""
    pic = Picture(width, width // 2)
    for y in range(pic.height):
        for x in range(width):
            pic.put(x, y, FACE_COLOURS[face_of(panorama_direction((x + 0.5) / width, (y + 0.5) / pic.height))])
    return pic


def coded_cross(n):
    """A horizontal cross, each face in its plate colour."""
    pic = Picture(4 * n, 3 * n)
    for column, row, face in [(0, 1, 4), (1, 1, 1), (2, 1, 5), (3, 1, 0), (1, 0, 3), (1, 2, 2)]:
        pic.paste(Picture(n, n, FACE_COLOURS[face]), column * n, row * n)
    return pic


def convert(source, target):
    """Another format by its extension, written by a reader of others."""
    subprocess.run(["oiiotool", source, "-o", target], check=True, capture_output=True, timeout=60)
    os.remove(source)


# Views after the start view: how to get there, the caption's heading and
# elevation then, and the face in the middle.
RIGHT = ("drag right", [(140, 240), (230, 240), (320, 240)], 0, 0, 5)
UP = ("drag up", [(320, 440), (320, 280), (320, 100)], 90, 80, 3)


class OnePicture(ViewerTestCase):
    def setUp(self):
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)

    def run_viewer(self, name, env=None):
        prog = self.x.run([bin_path("zenivo"), name], cwd=self.folder.path, env=env)
        self.addCleanup(prog.stop)
        return prog

    def middle_face(self, win):
        img, cx, cy = self.centre(win)
        return img.pixel(cx, cy)

    def assert_views(self, win):
        self.assertTrue(is_face(self.middle_face(win), 1), "not the front ahead at start")
        for what, points, heading, elevation, face in [RIGHT, UP]:
            with self.subTest(view=what):
                self.x.key(win, "Home")  # heading 90 again
                self.wait_caption(win, lambda s: s[2] == 90)
                self.x.drag(win, points)
                self.wait_caption(win, lambda s, h=heading, e=elevation: s[2:4] == (h, e))
                pixel = self.middle_face(win)
                self.assertTrue(is_face(pixel, face), f"{pixel} is not {FACE_COLOURS[face]}")

    def test_a_panorama_a_cross_and_cube_maps_are_shown_as_one_entry(self):
        coded_panorama(256).write(self.folder.file("pano.bmp"))
        convert(self.folder.file("pano.bmp"), self.folder.file("pano.jpg"))
        coded_cross(32).write(self.folder.file("cross.tga"))
        convert(self.folder.file("cross.tga"), self.folder.file("Cross.v2.png"))
        for cube in ["Sky.ktx2", "Box.dds"]:
            run_tool("skyboxconvert", self.folder.file("Cross.v2.png"), self.folder.file(cube))
        # A Skyboxes folder beside them is not looked at.
        make_skybox(self.folder.path, "Alpha", size=16)
        for file, name, width in [("pano.jpg", "pano", 64), ("Cross.v2.png", "Cross.v2", 32), ("Sky.ktx2", "Sky", 32),
                                  ("Box.dds", "Box", 32)]:
            with self.subTest(file=file):
                before = folder_listing(self.folder.path)
                prog = self.run_viewer(file)
                try:
                    win = self.x.find_window(MAIN)
                    self.x.wait_window_name(win, STATUS.pattern)
                    self.assertEqual(self.caption(win)[:5], (name, width, 90, 0, 65))
                    self.x._until(lambda: self.outer(win)[2:] == (640, 480), 10, "the start size")
                    self.assert_views(win)
                    self.assert_one_menu_entry(win, name)
                    self.x.key(win, "Escape")
                    self.assertEqual(prog.wait(), 0)
                    self.assertNoSanitizerReport(prog)
                finally:
                    prog.stop()
                self.assertEqual(folder_listing(self.folder.path), before)

    def assert_one_menu_entry(self, win, name):
        """The submenu holds one entry, which shows the picture again."""
        visible = lambda: set(self.x._x("xdotool", "search", "--onlyvisible", "--class", "", check=False).split())
        before = visible()
        self.x.move_in(win, 120, 100)
        self.x.click(3)

        def menus():
            found = [self.x.geometry(int(w)) for w in visible() - before]
            return [g for g in found if g[2] > 40 and g[3] > 10] or None
        menu = self.x._until(menus, 10, "the pop-up menu")
        self.x._x("xdotool", "key", "--delay", "60", "Down", "Right")
        both = self.x._until(lambda: (lambda m: m if m and len(m) == 2 else None)(menus()), 10, "the submenu")
        main_height = menu[0][3]
        sub_height = min(g[3] for g in both)
        # Ten items and three separators above; one item in the submenu.
        self.assertLess(sub_height, main_height / 6)
        self.x._x("xdotool", "key", "--delay", "60", "Return")
        self.x._until(lambda: menus() is None, 10, "the menu to close")
        self.wait_caption(win, lambda s: s[0] == name)

    def test_high_dynamic_range_is_tone_mapped_as_the_importer_maps_it(self):
        # Brighter to the right: ahead and right differ after the tone curve.
        run_tool("hdrsample", "gradient", 256, 128, self.folder.file("glow.exr"))
        with WorkFolder() as imported:
            status, _, err = import_skybox("--format", "png", self.folder.file("glow.exr"), cwd=imported.path)
            self.assertEqual(status, 0, err)
            faces = {s: Picture.read(os.path.join(imported.path, "Skyboxes", f"glow{s}.png")) for s in ("_Front", "_Right")}
        prog = self.run_viewer("glow.exr")
        win = self.x.find_window(MAIN)
        self.x.wait_window_name(win, STATUS.pattern)
        self.assertEqual(self.caption(win)[:2], ("glow", 64))
        self.x._until(lambda: self.outer(win)[2:] == (640, 480), 10, "the start size")
        for suffix, points, heading in [("_Front", [], 90), ("_Right", RIGHT[1], 0)]:
            with self.subTest(face=suffix):
                if points:
                    self.x.drag(win, points)
                self.wait_caption(win, lambda s, h=heading: s[2] == h)
                face = faces[suffix]
                n = face.width // 2
                # The four texels around the face's middle, between which the view's middle lies.
                want = [sum(face.get(x, y)[c] for x in (n - 1, n) for y in (n - 1, n)) / 4 for c in range(3)]
                got = self.middle_face(win)
                self.assertLessEqual(max(abs(a - b) for a, b in zip(got, want)), 3, f"{got} against {want}")
        self.assertNotEqual(faces["_Front"].get(32, 32), faces["_Right"].get(32, 32))
        self.x.key(win, "Escape")
        self.assertEqual(prog.wait(), 0)
        self.assertNoSanitizerReport(prog)

    def test_a_picture_that_cannot_be_read_asks_with_the_reason(self):
        Picture(30, 20).write(self.folder.file("wide.bmp"))
        self.folder.write("broken.png", b"\x89PNG\r\n\x1a\n not really")
        cases = [  # file, answer, exit status, text
            ("wide.bmp", "Escape", 3, 'error at loading skybox picture "wide.bmp"\n'
             "30 x 20 fits no form (2:1 panorama, 4:3 or 3:4 cross, 6:1 or 1:6 strip)"),
            ("broken.png", "Return", 0, 'error at loading skybox picture "broken.png"\n'),
        ]
        before = folder_listing(self.folder.path)
        for file, answer, code, text in cases:
            with self.subTest(file=file):
                prog = self.run_viewer(file, env=ENGLISH)
                box = self.find_box("^Zenivo$")
                got = self.box_text(box)
                self.assertTrue(got.startswith(text), got)
                self.x.key(box, answer)
                if answer == "Return":
                    # OK goes on without a face: the entry is listed, nothing is bound.
                    win = self.x.find_window(r"^Zenivo v1\.01 {10}broken   0   90°")
                    self.x.key(win, "Escape")
                self.assertEqual(prog.wait(), code)
                self.assertNoSanitizerReport(prog)
        self.assertEqual(folder_listing(self.folder.path), before)

    def test_a_picture_that_is_not_there_is_a_wrong_argument(self):
        os.mkfifo(self.folder.file("pipe.jpg"))
        for name, err in [("missing.jpg", "no such file"), ("pipe.jpg", "not a regular file")]:
            with self.subTest(name=name):
                res = subprocess.run([bin_path("zenivo"), name], cwd=self.folder.path, env=self.x.env,
                                     capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
                self.assertEqual((res.returncode, res.stdout, res.stderr), (1, "", f"zenivo: {name}: {err}\n"))


if __name__ == "__main__":
    main()
