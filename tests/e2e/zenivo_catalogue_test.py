"""zenivo's catalogue: switching skyboxes with wrap-around, reloading, and
the pop-up menu with its "Select Skybox" submenu, rebuilt at every opening."""

import os
import shutil

from xharness import WorkFolder, main
from zenivo_common import ViewerTestCase, make_skybox


class Catalogue(ViewerTestCase):
    def setUp(self):
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)
        for name, scheme in [("Charlie", "long"), ("alpha", "short"), ("Bravo", "long")]:
            make_skybox(self.folder.path, name, scheme, 64)
        self.prog, self.win = self.start(self.folder.path)

    def name(self):
        return self.caption(self.win)[0]

    def wait_name(self, name):
        self.wait_caption(self.win, lambda s: s[0] == name)

    def visible(self):
        return set(self.x._x("xdotool", "search", "--onlyvisible", "--class", "", check=False).split())

    def open_menu(self, before):
        """Right-clicks the view; returns the menu window's id and picture."""
        self.x.move_in(self.win, 120, 100)
        self.x.click(3)

        def menu():
            for wid in self.visible() - before:
                g = self.x.geometry(int(wid))
                if g[2] > 40 and g[3] > 40:
                    return int(wid)
            return None
        wid = self.x._until(menu, 10, "the pop-up menu")
        return wid, self.x.wait_drawn(wid)

    def menu_keys(self, *keys):
        # The open menu holds the keyboard; activating it would wait on the
        # window manager, which does not manage menus.
        self.x._x("xdotool", "key", "--delay", "60", *keys)

    def test_keys_switch_skyboxes_with_wrap_around(self):
        self.assertEqual(self.name(), "alpha")
        steps = [("space", "Bravo"), ("Next", "Charlie"), ("Next", "alpha"), ("Prior", "Charlie"),
                 ("1", "Bravo"), ("5", "Charlie"), ("0", "alpha"), ("BackSpace", "Charlie"),
                 ("shift+BackSpace", "Bravo"), ("9", "alpha")]
        for key, name in steps:
            with self.subTest(key=key):
                self.x.key(self.win, key)
                self.wait_name(name)
        # A bare Backspace goes back exactly once.
        self.x.key(self.win, "BackSpace")
        self.wait_name("Charlie")
        # Keys act in order: from Bravo, a second step back, the next would be Charlie.
        self.x.key(self.win, "space")
        self.wait_name("alpha")

    def test_ctrl_with_enter_backspace_and_digits_does_nothing(self):
        self.x.key(self.win, "ctrl+Return", "ctrl+BackSpace", "ctrl+1", "ctrl+KP_Enter", "space")
        self.wait_name("Bravo")  # only the space acted: alpha, then the next
        self.x.key(self.win, "space")  # keys act in order: nothing came after the first space
        self.wait_name("Charlie")
        # Not full screen (the window may still be settling to its start size).
        self.assertNotEqual(self.x.geometry(self.win)[2:], (1280, 1024))

    def test_reload_rescans_the_folder(self):
        make_skybox(self.folder.path, "aardvark", "short", 64)
        self.x.key(self.win, "F5")
        self.wait_name("aardvark")       # index 0 of the new catalogue
        for f in os.listdir(os.path.join(self.folder.path, "Skyboxes")):
            if f.startswith("aardvark"):
                os.remove(os.path.join(self.folder.path, "Skyboxes", f))
        self.x.key(self.win, "l")
        self.wait_name("alpha")

    def test_popup_menu_lists_the_catalogue_once(self):
        before = self.visible()
        first, first_img = self.open_menu(before)
        self.menu_keys("Escape")
        self.x._until(lambda: str(first) not in self.visible(), 10, "the menu to close")
        second, second_img = self.open_menu(before)
        self.assertEqual((first_img.width, first_img.height), (second_img.width, second_img.height))
        # Into the submenu, second entry: Bravo; the entries follow the catalogue.
        self.menu_keys("Down", "Right", "Down", "Return")
        self.wait_name("Bravo")
        third, _ = self.open_menu(before)
        self.menu_keys("Down", "Right", "Down", "Down", "Return")
        self.wait_name("Charlie")

    def test_full_screen_check_mark_follows(self):
        before = self.visible()
        pictures = []
        for mode in ["normal", "full screen", "normal"]:
            if pictures:
                self.x.key(self.win, "F6")
                self.x._until(lambda: (self.x.geometry(self.win)[2:] == (1280, 1024))
                              == (mode == "full screen"), 10, mode)
            menu, picture = self.open_menu(before)
            pictures.append(picture)
            self.menu_keys("Escape")
            self.x._until(lambda: str(menu) not in self.visible(), 10, "the menu to close")
        same = lambda a, b: (a.width, a.height, a._data) == (b.width, b.height, b._data)
        self.assertTrue(same(pictures[0], pictures[2]))
        self.assertFalse(same(pictures[0], pictures[1]), "no check mark in full screen")

    def test_menu_after_the_folder_is_gone_ends_with_one(self):
        shutil.rmtree(os.path.join(self.folder.path, "Skyboxes"))
        self.x.move_in(self.win, 120, 100)
        self.x.click(3)
        box = self.find_box("^Zenivo v1\\.01$")
        self.assertEqual(self.box_text(box), "Sorry, can not find subdirectory 'Skyboxes'.")
        self.x.key(box, "Escape")
        self.assertEqual(self.prog.wait(), 1)


if __name__ == "__main__":
    main()
