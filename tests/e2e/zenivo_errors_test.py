"""zenivo when something is wrong: exit codes 1, 2 and 3 with their texts in
English and German, a missing face answered with OK, the About box, and
corrupt face pictures, which never crash the viewer."""

import os
import re
import shutil

from xharness import WorkFolder, main
from zenivo_common import FACE_COLOURS, ViewerTestCase, is_face, make_skybox

ENGLISH = {"LC_ALL": "", "LC_MESSAGES": "", "LANG": "en_US.UTF-8"}
GERMAN = {"LC_ALL": "", "LC_MESSAGES": "", "LANG": "de_DE.UTF-8"}


class Errors(ViewerTestCase):
    def setUp(self):
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)
        self.skyboxes = os.path.join(self.folder.path, "Skyboxes")

    def face(self, name):
        return os.path.join(self.skyboxes, name)

    def test_exit_codes_with_their_texts(self):
        cases = [
            ("no folder", ENGLISH, 1, "Zenivo v1\\.01", "Sorry, can not find subdirectory 'Skyboxes'."),
            ("no folder", GERMAN, 1, "Zenivo v1\\.01", "Kann Unterverzeichnis 'Skyboxes' nicht finden."),
            ("no pictures", ENGLISH, 2, "Zenivo v1\\.01",
             "Sorry, no skybox pictures found in subdirectory 'Skyboxes'.\n\n"
             "Need skymap images of type BMP, JPG, PNG or uncompressed TGA.\n"),
            ("no pictures", GERMAN, 2, "Zenivo v1\\.01",
             "Kann keine Skybox-Bilder im Unterverzeichnis 'Skyboxes' finden.\n\n"
             "Gelesen werden Bilder vom Typ BMP, JPG, PNG oder unkomprimierte TGA.\n"),
            ("face cancelled", ENGLISH, 3, "Zenivo",
             'error at loading skybox picture "Skyboxes/Sky_Top"\nof type BMP, JPG or TGA.'),
            ("face cancelled", GERMAN, 3, "Zenivo",
             'Fehler beim Laden des Skybox-Bildes "Skyboxes/Sky_Top"\nvom Typ BMP, JPG oder TGA.'),
        ]
        for situation, env, code, title, text in cases:
            with self.subTest(situation=situation, lang=env["LANG"]):
                shutil.rmtree(self.skyboxes, ignore_errors=True)
                if situation == "no pictures":
                    os.makedirs(os.path.join(self.skyboxes, "Old_Front.jpg"))
                    open(self.face("Sky_Back.jpg"), "wb").close()
                elif situation == "face cancelled":
                    make_skybox(self.folder.path, "Sky")
                    os.remove(self.face("Sky_Top.tga"))
                prog, _ = self.start(self.folder.path, env=env, expect_main=False)
                box = self.find_box(f"^{title}$")
                self.assertEqual(self.box_text(box), text)
                self.x.key(box, "Escape")
                self.assertEqual(prog.wait(), code)
                self.assertNoSanitizerReport(prog)

    def test_missing_face_answered_ok_takes_the_previous_texture(self):
        make_skybox(self.folder.path, "Sky")
        os.remove(self.face("Sky_Top.tga"))
        prog, _ = self.start(self.folder.path, env=ENGLISH, expect_main=False)
        box = self.find_box("^Zenivo$")
        self.x.key(box, "Return")
        win = self.x.find_window(r"^Zenivo v1\.01 {10}Sky   128")
        self.x.drag(win, [(320, 440), (320, 280), (320, 100)])  # look up
        self.x.wait_window_name(win, r"   80°   65°$")
        img, cx, cy = self.centre(win)
        # The ceiling has no texture of its own; the floor's was bound just before it.
        self.assertTrue(is_face(img.pixel(cx, cy), 2), f"{img.pixel(cx, cy)} is not {FACE_COLOURS[2]}")
        self.assertTrue(prog.running())

    def test_about_box_in_both_languages(self):
        make_skybox(self.folder.path, "Sky", size=32)
        pattern = {
            "en": r"^OpenGL 3D-Scenario Viewer\n\nReads skymap images of type\nBMP, JPG, PNG and "
                  r"uncompressed TGA\.\n\nOpenGL version: (\d+\.\d+[^\n]*)\n\nMax\. texture size of "
                  r"graphic card: (\d+)\n\nAuthors:\n  Application Frame\.\.\.\S.*\n"
                  r"  Skybox Handling\.\.\.\.\.\S.*\n  Image Handling\.\.\.\.\.\.\S.*\n$",
            "de": r"^OpenGL 3D-Scenario Betrachter\n\nLiest Skymap-Bilder vom Typ\nBMP, JPG, PNG und "
                  r"unkomprimierte TGA\.\n\nOpenGL Version: (\d+\.\d+[^\n]*)\n\nMax\. Texturgröße der "
                  r"Grafikkarte: (\d+)\n\nAuthoren:\n  Applikationrahmen\.\.\.\.\.\S.*\n"
                  r"  Skybox-Bearbeitung\.\.\.\S.*\n  Bildbearbeitung\.{9}\S.*\n$",
        }
        for lang, env in [("en", ENGLISH), ("de", GERMAN)]:
            prog, win = self.start(self.folder.path, env=env)
            for key in ["F10", "i"]:
                with self.subTest(lang=lang, key=key):
                    self.x.key(win, key)
                    box = self.find_box(r"^Zenivo v1\.01$")
                    m = re.match(pattern[lang], self.box_text(box))
                    self.assertFalse(self.box_has_error_icon(box))
                    self.assertIsNotNone(m)
                    self.assertIn("Mesa", m.group(1))
                    self.assertGreaterEqual(int(m.group(2)), 1024)
                    self.x.key(box, "Escape")
                    self.wait_gone(box)
            self.x.key(win, "Escape")
            self.assertEqual(prog.wait(), 0)

    def test_corrupt_faces_never_crash(self):
        cases = [  # face file, its content, box title, text
            ("Bad_Front.png", b"not a png", "^Zenivo$", "error at loading skybox picture"),
            ("Bad_Front.jpg", "truncated", "^Zenivo$", "error at loading skybox picture"),
            ("Bad_Front.bmp", "truncated", "^Zenivo$", 'read error: "Skyboxes/Bad_Front.bmp" ends inside'),
            ("Bad_Front.tga", "truncated", "^Zenivo$", 'read error: "Skyboxes/Bad_Front.tga" ends inside'),
        ]
        for name, content, title, text in cases:
            with self.subTest(face=name):
                shutil.rmtree(self.skyboxes, ignore_errors=True)
                make_skybox(self.folder.path, "Bad", size=64, exts=[name.split(".")[1]] * 6)
                make_skybox(self.folder.path, "Good", size=64)
                path = self.face(name)
                if content == "truncated":
                    with open(path, "rb") as f:
                        content = f.read()[:10 if not name.endswith(".jpg") else 300]
                with open(path, "wb") as f:
                    f.write(content)
                prog, _ = self.start(self.folder.path, env=ENGLISH, expect_main=False)
                box = self.find_box(title)
                self.assertTrue(self.box_text(box).startswith(text))
                self.x.key(box, "alt+o")
                self.wait_gone(box)
                win = self.x.find_window(r"^Zenivo v1\.01 {10}")
                self.x.key(win, "space")
                self.x.wait_window_name(win, r"^Zenivo v1\.01 {10}Good   64   90°")
                self.x.key(win, "Escape")
                self.assertEqual(prog.wait(), 0)
                self.assertNoSanitizerReport(prog)

    def test_a_frame_is_drawn_when_the_error_report_closes(self):
        make_skybox(self.folder.path, "Alpha", size=64)
        make_skybox(self.folder.path, "Broken", size=64, exts=["bmp"] * 6)
        with open(self.face("Broken_Back.bmp"), "r+b") as f:
            f.truncate(10)  # the first face: the reader raises before any face is replaced
        prog, win = self.start(self.folder.path, env=ENGLISH)
        before = self.x.screenshot(win)
        self.x.key(win, "space")
        box = self.find_box("^Zenivo$")
        self.assertTrue(self.box_text(box).startswith('read error: "Skyboxes/Broken_Back.bmp"'))
        bx, by, bw, bh = self.x.geometry(box)
        wx, wy, _, _ = self.x.geometry(win)
        x, y = bx + bw // 2 - wx, by + bh // 2 - wy  # under the box's middle
        self.assertTrue(0 <= x < before.width and 0 <= y < before.height)
        self.x.key(box, "Return")
        self.wait_gone(box)
        # Alpha's list is drawn again without any input: the front face, not the box.
        self.assertTrue(is_face(before.pixel(x, y), 1))
        self.x.wait_pixel(win, x, y, lambda p: p == before.pixel(x, y), timeout=5)
        self.x.key(win, "Escape")
        self.assertEqual(prog.wait(), 0)
        self.assertNoSanitizerReport(prog)

    def test_a_frame_during_a_question_shows_each_face_as_loaded_so_far(self):
        make_skybox(self.folder.path, "Alpha", size=64, exts=["png"] * 6)
        # Beta: Alpha's pictures with front and back exchanged, and no ceiling.
        for suffix, source in [("_Back", "_Front"), ("_Front", "_Back"), ("_Base", "_Base"),
                               ("_Left", "_Left"), ("_Right", "_Right")]:
            shutil.copy(self.face(f"Alpha{source}.png"), self.face(f"Beta{suffix}.png"))
        prog, win = self.start(self.folder.path, env=ENGLISH)
        shot = self.x.wait_drawn(win)
        cx, cy = shot.width // 2, shot.height // 2
        self.assertTrue(is_face(shot.pixel(cx, cy), 1))  # Alpha's front
        self.x.key(win, "space")
        box = self.find_box("^Zenivo$")
        self.assertIn('"Skyboxes/Beta_Top"', self.box_text(box))
        # Moved off the window, the box uncovers it and the window draws
        # its current list, Alpha's. Its faces name the face objects'
        # textures, and the front, loaded before the question, holds Beta's
        # picture now (not a deleted texture, which would draw white).
        self.x._x("xdotool", "windowmove", str(box), "900", "700")
        self.x.wait_pixel(win, cx, cy, lambda p: is_face(p, 0), timeout=5)
        self.x.key(box, "Return")
        self.wait_gone(box)
        self.x.wait_window_name(win, r"^Zenivo v1\.01 {10}Beta   64   ")
        self.x.wait_pixel(win, cx, cy, lambda p: is_face(p, 0), timeout=5)
        self.x.key(win, "Escape")
        self.assertEqual(prog.wait(), 0)
        self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
