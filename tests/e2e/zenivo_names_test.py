"""zenivo with a skybox whose file names are Latin-1, not UTF-8: the name
shows in the caption, the pop-up menu and the face error box."""

import os

from xharness import WorkFolder, main
from zenivo_common import ViewerTestCase, make_skybox

LATIN1_NAME = os.fsdecode(b"Caf\xe9")  # the bytes on disk are not UTF-8


class Names(ViewerTestCase):
    def test_latin1_name_in_caption_menu_and_box(self):
        folder = WorkFolder()
        self.addCleanup(folder.cleanup)
        make_skybox(folder.path, "Alpha", size=16)
        for face in make_skybox(folder.path, "Cafe", size=32):
            os.rename(face, face.replace("Cafe", LATIN1_NAME))
        os.remove(os.path.join(folder.path, "Skyboxes", LATIN1_NAME + "_Top.tga"))
        prog, win = self.start(folder.path, env={"LC_ALL": "", "LC_MESSAGES": "", "LANG": "C.UTF-8"})
        before = set(self.x._x("xdotool", "search", "--onlyvisible", "--class", "", check=False).split())
        self.x.move_in(win, 120, 100)
        self.x.click(3)

        def menu():
            now = set(self.x._x("xdotool", "search", "--onlyvisible", "--class", "", check=False).split())
            return next((int(w) for w in now - before if self.x.geometry(int(w))[2] > 40), None)
        self.x.wait_drawn(self.x._until(menu, 10, "the pop-up menu"))
        # Select Skybox, its second entry: the Latin-1 name.
        self.x._x("xdotool", "key", "--delay", "60", "Down", "Right", "Down", "Return")
        box = self.find_box("^Zenivo$")
        self.assertEqual(self.box_text(box),
                         'error at loading skybox picture "Skyboxes/Caf\u00e9_Top"\nof type BMP, JPG or TGA.')
        self.assertFalse(self.box_has_error_icon(box))  # OK and Cancel, no icon
        self.x.key(box, "Return")
        self.wait_gone(box)
        self.wait_caption(win, lambda s: s[:2] == ("Caf\u00e9", 32))
        self.x.key(win, "Escape")
        self.assertEqual(prog.wait(), 0)
        self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
