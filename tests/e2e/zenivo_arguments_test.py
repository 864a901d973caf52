"""zenivo's command line: --help and --version, a FOLDER argument in which
the Skyboxes folder is looked up, wrong arguments, a FOLDER that is not one,
and no display at all."""

import os
import subprocess

from xharness import WorkFolder, bin_path, main
from zenivo_common import ViewerTestCase, make_skybox


def run(args, env=None, cwd=None):
    return subprocess.run([bin_path("zenivo"), *args], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=60, stdin=subprocess.DEVNULL)


class Arguments(ViewerTestCase):
    def test_help_and_version_need_no_display(self):
        no_display = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        res = run(["--help"], env=no_display)
        self.assertEqual((res.returncode, res.stderr), (0, ""))
        self.assertTrue(res.stdout.startswith("usage: zenivo [FOLDER]\n"))
        res = run(["--version"], env=no_display)
        self.assertEqual((res.returncode, res.stderr), (0, ""))
        self.assertRegex(res.stdout, r"^zenivo \d+\.\d+\.\d+\n$")

    def test_wrong_arguments_and_folders(self):
        with WorkFolder() as folder:
            folder.write("file", b"x")
            cases = [  # arguments, exit status, standard error
                (["a", "b"], 2, r"^usage: zenivo \[FOLDER\]\n"),
                (["-x"], 2, r"^usage: zenivo \[FOLDER\]\n"),
                ([folder.file("none")], 1, r"^zenivo: .*/none: no such folder\n$"),
                ([folder.file("file")], 1, r"^zenivo: .*/file: not a folder\n$"),
                ([""], 1, r"^zenivo: : no such folder\n$"),
            ]
            for args, code, err in cases:
                with self.subTest(args=args):
                    res = run(args, env=self.x.env)
                    self.assertEqual((res.returncode, res.stdout), (code, ""))
                    self.assertRegex(res.stderr, err)

    def test_no_display_is_one_clear_line(self):
        with WorkFolder() as folder:
            make_skybox(folder.path, "Sky", size=16)
            unset = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
            cases = [  # environment, standard error
                (dict(unset, DISPLAY=":9876"), 'zenivo: cannot open display ":9876"\n'),
                (unset, "zenivo: cannot open display (DISPLAY is not set)\n"),
            ]
            for env, err in cases:
                with self.subTest(display=env.get("DISPLAY")):
                    env.pop("WAYLAND_DISPLAY", None)
                    res = run([], env=env, cwd=folder.path)
                    self.assertEqual((res.returncode, res.stdout, res.stderr), (1, "", err))

    def test_a_folder_argument_is_where_skyboxes_are_looked_up(self):
        with WorkFolder() as here, WorkFolder() as there:
            make_skybox(here.path, "Here", size=16)
            make_skybox(there.path, "There", size=32)
            os.remove(os.path.join(there.path, "Skyboxes", "There_Top.tga"))
            prog = self.x.run([bin_path("zenivo"), there.path], cwd=here.path)
            self.addCleanup(prog.stop)
            box = self.find_box("^Zenivo$")  # the missing face, in the folder given
            self.assertEqual(self.box_text(box), 'error at loading skybox picture "'
                             + os.path.join(there.path, "Skyboxes", "There_Top") + '"\nof type BMP, JPG or TGA.')
            self.x.key(box, "Return")
            win = self.x.find_window(r"^Zenivo v1\.01 {10}There   32   90°")
            self.x.key(win, "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertNoSanitizerReport(prog)


class Spellings(ViewerTestCase):
    def test_the_skyboxes_folder_beside_another_spelling(self):
        for other in ["folder", "file"]:
            with self.subTest(other=other), WorkFolder() as folder:
                make_skybox(folder.path, "Sky", size=16)
                if other == "folder":
                    make_skybox(folder.path, "Lower", size=16)
                    os.rename(os.path.join(folder.path, "Skyboxes"), os.path.join(folder.path, "skyboxes"))
                    make_skybox(folder.path, "Sky", size=16)
                else:
                    folder.write("skyboxes", b"x")
                prog, win = self.start(folder.path)  # no face box: every face loaded
                self.assertEqual(self.caption(win)[:2], ("Sky", 16))
                self.x.key(win, "Escape")
                self.assertEqual(prog.wait(), 0)
                self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
