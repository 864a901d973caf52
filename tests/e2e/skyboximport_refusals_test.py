"""What skyboximport refuses, on real processes: every case ends with
status 2, a clear message, and not one file written or changed. Also
--force, --help and --version."""

import os
import unittest

from xharness import WorkFolder, main
from skyboximport_common import Picture, coded_face, coded_panorama, folder_listing, import_skybox

FACES = ["px", "nx", "py", "ny", "pz", "nz"]


class Refusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        f = cls.folder.file
        Picture(30, 20).write(f("wide.bmp"))
        coded_panorama(64, 32).write(f("pano.bmp"))
        os.makedirs(f("odd"))
        os.makedirs(f("dup"))
        for face, name in zip(["+X", "-X", "+Y", "-Y", "+Z", "-Z"], FACES):
            coded_face(face, 8).write(f(f"odd/s_{name}.bmp"))
            coded_face(face, 8).write(f(f"dup/s_{name}.bmp"))
        coded_face("-Z", 4).write(f("odd/s_nz.bmp"))
        coded_face("+X", 8).write(f("dup/s_nz.bmp"))  # two +X faces under one name each
        os.rename(f("dup/s_nz.bmp"), f("dup/s_right.bmp"))
        cls.folder.write("broken.png", b"\x89PNG\r\n\x1a\n not really")
        cls.folder.write("notes.txt", b"hello")
        os.makedirs(f("Skyboxes"))
        cls.folder.write("Skyboxes/Old_ft.jpg", b"kept as it is")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_refusals(self):
        odd = [f"odd/s_{n}.bmp" for n in FACES]
        dup = [f"dup/s_{n}.bmp" for n in FACES[:5]] + ["dup/s_right.bmp"]
        cases = [  # arguments, a phrase of the message
            (["wide.bmp"], "30 x 20 fits no form"),
            (["--layout", "hcross", "pano.bmp"], "is not the size of a hcross"),
            (["--layout", "faces", "pano.bmp"], "needs six face pictures"),
            (odd, "4 x 4, but"),
            (odd[:5], "give one picture"),
            (dup, "are the same face"),
            (["broken.png"], "broken.png: "),
            (["missing.jpg"], "missing.jpg: no such file"),
            (["odd"], "odd: not a regular file"),
            (["notes.txt"], "notes.txt: "),
            (["--name", "../Escape", "pano.bmp"], "cannot contain /"),
            (["--name", "a/b", "pano.bmp"], "cannot contain /"),
            (["--name", "..", "pano.bmp"], "cannot be . or .."),
            (["--name", ".", "pano.bmp"], "cannot be . or .."),
            (["--name", "x" * 250, "pano.bmp"], "too long"),
            (["--name", "old", "pano.bmp"], "already in Skyboxes (--force replaces it)"),
            (["--size", "8192", "pano.bmp"], "--size must be a whole number from 1 to 4096"),
            (["--size", "0", "pano.bmp"], "--size must be"),
            (["--format", "gif", "pano.bmp"], "--format must be jpg, png, bmp or tga"),
            (["--layout", "cross", "pano.bmp"], "--layout must be one of equirect|hcross|vcross|hstrip|vstrip|faces"),
            (["--colour", "red", "pano.bmp"], "unknown option --colour"),
            (["pano.bmp", "--name"], "--name needs a value"),
            ([], "no input picture"),
        ]
        before = folder_listing(self.folder.path)
        for args, phrase in cases:
            with self.subTest(args=" ".join(args)[:60]):
                status, out, err = import_skybox(*args, cwd=self.folder.path)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                self.assertTrue(err.startswith("skyboximport: "), err)
                self.assertIn(phrase, err)
                self.assertEqual(folder_listing(self.folder.path), before)
        with open(self.folder.file("Skyboxes/Old_ft.jpg"), "rb") as f:
            self.assertEqual(f.read(), b"kept as it is")

    def test_wrong_arguments_print_the_usage(self):
        status, _, err = import_skybox("--size", "x", "pano.bmp", cwd=self.folder.path)
        self.assertEqual(status, 2)
        self.assertIn("usage: skyboximport [options] INPUT...", err)

    def test_an_output_that_cannot_be_a_folder_writes_nothing(self):
        with WorkFolder() as work:
            work.write("Skyboxes", b"a file")
            status, out, err = import_skybox("--name", "P", os.path.join(self.folder.path, "pano.bmp"), cwd=work.path)
            self.assertEqual((status, out), (1, ""))
            self.assertIn("Skyboxes: not a folder; nothing written", err)
            self.assertEqual(folder_listing(work.path), ["Skyboxes"])

    def test_force_replaces_every_file_of_the_skybox(self):
        with WorkFolder() as work:
            for name in ["old_bk.jpg", "OLD_Front.png", "old_up.tga", "Older_Front.jpg"]:
                work.write("out/" + name, b"old")
            status, out, err = import_skybox("--force", "--output", "out", "--name", "Old",
                                             os.path.join(self.folder.path, "pano.bmp"), cwd=work.path)
            self.assertEqual(status, 0, err)
            self.assertEqual(out, "out/Old: equirect, faces of 16 pixels\n")
            self.assertEqual(folder_listing(work.file("out")),
                             sorted(["Older_Front.jpg"] + [f"Old_{s}.jpg" for s in
                                                           ["Back", "Front", "Base", "Top", "Left", "Right"]]))

    def test_help_and_version(self):
        status, out, _ = import_skybox("--help")
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith("usage: skyboximport [options] INPUT...\n"))
        status, out, _ = import_skybox("--version")
        self.assertEqual(status, 0)
        self.assertRegex(out, r"^skyboximport \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    main()
