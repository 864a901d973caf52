"""One command line for every program and tool: an unknown option, -h,
--help=x, "--" and "PROGRAM -- --help" get the right status with the usage on
the right stream, and write nothing; a standard output that cannot be written
is a failure; winquad without a display says so in one line; the sample tools
make their output folder."""

import os
import subprocess
import unittest

from xharness import WorkFolder, bin_path

# program, status of "PROGRAM --" (no operands), status of "PROGRAM -- --help"
PROGRAMS = [
    ("zenivo", 1, 1),  # no display / no folder named --help
    ("woodbox", 1, 2),
    ("photoplane", 1, 2),
    ("daynight", 1, 2),
    ("skyboximport", 2, 2),
    ("skyboxconvert", 2, 2),
    ("skyboxlight", 2, 2),
    ("texdump", 2, 1),  # no file named --help
    ("texsamples", 2, 2),
    ("skyboxgen", 2, 2),
    ("quadsample", 2, 0),  # writes the picture named --help
    ("rawconvert", 2, 2),
    ("earthmaps", 2, 2),
    ("hdrsample", 2, 2),
    ("zenivoicon", 2, 2),
]
# Programs that answer --help and --version and ignore every other argument.
IGNORING = ["ripplegen", "winquad"]

NO_DISPLAY = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def run(name, *args, cwd=None, env=NO_DISPLAY, stdout=subprocess.PIPE):
    return subprocess.run([bin_path(name), *args], cwd=cwd, env=env, stdout=stdout, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, text=True, timeout=60)


class Conventions(unittest.TestCase):
    def check_wrong(self, name, args, folder):
        res = run(name, *args, cwd=folder.path)
        self.assertEqual((res.returncode, res.stdout), (2, ""), res.stderr)
        self.assertRegex(res.stderr, rf"(^|\n)usage: {name}\b")
        self.assertEqual(os.listdir(folder.path), [])
        return res.stderr

    def test_wrong_options_give_the_usage_on_stderr_and_write_nothing(self):
        for name, _, _ in PROGRAMS:
            for args in (["--bogus"], ["--bogus", "out.jpg"], ["--help=x"], ["--version=1"], ["-q"],
                         ["-display"]):
                with self.subTest(name=name, args=args), WorkFolder() as folder:
                    err = self.check_wrong(name, args, folder)
                    if name != "zenivo":  # its usage alone: only FOLDER can be wrong
                        self.assertTrue(err.startswith(f"{name}: "), err)

    def test_the_glut_programs_take_the_glut_options_and_no_others(self):
        for name in ("woodbox", "photoplane", "daynight"):
            for args in (["-display", ":9877"], ["-iconic", "-sync", "-display", ":9877"],
                         ["-geometry", "300x200+0+0", "-display", ":9877"]):
                with self.subTest(name=name, args=args):
                    res = run(name, *args)
                    self.assertEqual(res.returncode, 1)
                    self.assertIn("failed to open display ':9877'", res.stderr)
            with self.subTest(name=name), WorkFolder() as folder:
                self.check_wrong(name, ["--output", "x"], folder)
                self.check_wrong(name, ["extra"], folder)

    def test_ripplegen_and_winquad_ignore_other_arguments(self):
        for name in IGNORING:
            with WorkFolder() as folder:
                plain = run(name, cwd=folder.path)
                self.assertEqual(plain.returncode, 0 if name == "ripplegen" else 1, plain.stderr)
                for args in (["--bogus"], ["-o", "x"], ["--help=x"], ["-h"], ["--", "--help"], ["extra"]):
                    with self.subTest(name=name, args=args):
                        res = run(name, *args, cwd=folder.path)
                        self.assertEqual((res.returncode, res.stdout, res.stderr),
                                         (plain.returncode, plain.stdout, plain.stderr))
                        self.assertEqual(os.listdir(folder.path), [])
                res = run(name, "--help", cwd=folder.path)
                self.assertEqual((res.returncode, res.stderr), (0, ""))
                self.assertRegex(res.stdout, rf"^usage: {name}\b")

    def test_h_and_help_print_the_usage_on_stdout(self):
        for name, _, _ in PROGRAMS:
            with self.subTest(name=name), WorkFolder() as folder:
                helps = [run(name, arg, cwd=folder.path) for arg in ("-h", "--help")]
                for res in helps:
                    self.assertEqual((res.returncode, res.stderr), (0, ""))
                    self.assertRegex(res.stdout, rf"^usage: {name}\b")
                    self.assertIn("--help", res.stdout)
                self.assertEqual(helps[0].stdout, helps[1].stdout)
                self.assertEqual(os.listdir(folder.path), [])

    def test_a_double_dash_ends_the_options(self):
        for name, alone, before_help in PROGRAMS:
            with self.subTest(name=name), WorkFolder() as folder:
                res = run(name, "--", cwd=folder.path)
                self.assertEqual(res.returncode, alone, res.stderr)
                self.assertEqual("usage:" in res.stderr, alone == 2, res.stderr)
                self.assertEqual(os.listdir(folder.path), [])
                res = run(name, "--", "--help", cwd=folder.path)
                self.assertEqual(res.returncode, before_help, res.stderr)
                self.assertNotIn("usage:", res.stdout)
                self.assertEqual(os.listdir(folder.path), ["--help"] if name == "quadsample" else [])

    def test_an_output_that_cannot_be_written_is_a_failure(self):
        names = [name for name, _, _ in PROGRAMS] + IGNORING
        cases = [(name, ["--help"]) for name in names]
        cases += [(name, ["--version"]) for name in names]
        cases += [("quadsample", ["--parts"]), ("ripplegen", [])]
        with open("/dev/full", "w") as full:
            for name, args in cases:
                with self.subTest(name=name, args=args):
                    res = run(name, *args, stdout=full)
                    self.assertEqual(res.returncode, 1, res.stderr)
                    self.assertIn("cannot write standard output: No space left on device", res.stderr)

    def test_negative_numbers_are_values_not_options(self):
        with WorkFolder() as folder:
            res = run("skyboxgen", folder.file("out"), "Sun", "short", "16", "--sky", "-10", "-20")
            self.assertEqual(res.returncode, 0, res.stderr)
            self.assertEqual(len(os.listdir(folder.file("out"))), 6)
            res = run("rawconvert", folder.file("in.png"), folder.file("out.raw"), "-3", "4")
            self.assertEqual(res.returncode, 2)
            self.assertIn("must be whole numbers from 1", res.stderr)


class WinquadWithoutDisplay(unittest.TestCase):
    def test_one_line_and_status_1(self):
        cases = [  # DISPLAY, standard error
            (":9876", 'winquad: cannot open display ":9876"\n'),
            (None, "winquad: cannot open display (DISPLAY is not set)\n"),
        ]
        for display, err in cases:
            with self.subTest(display=display), WorkFolder() as folder:
                env = dict(NO_DISPLAY, **({"DISPLAY": display} if display else {}))
                res = run("winquad", cwd=folder.path, env=env)
                self.assertEqual((res.returncode, res.stdout, res.stderr), (1, "", err))


class OutputFolders(unittest.TestCase):
    def test_the_sample_tools_make_a_missing_nested_folder(self):
        with WorkFolder() as folder:
            samples = folder.file("a/b/samples")
            res = run("texsamples", "samples", samples)
            self.assertEqual(res.returncode, 0, res.stderr)
            self.assertEqual(sorted(os.listdir(samples)), ["Yoda.jpg", "wood.jpg", "wood.raw"])
            faces = folder.file("c/d/Skyboxes")
            res = run("skyboxgen", faces, "Gen", "long", "16")
            self.assertEqual(res.returncode, 0, res.stderr)
            self.assertEqual(res.stdout.splitlines(), [os.path.join(faces, f"Gen_{s}") for s in
                                                       ["Back.jpg", "Front.png", "Base.bmp", "Top.tga", "Left.jpg",
                                                        "Right.png"]])
            self.assertTrue(all(os.path.getsize(p) > 0 for p in res.stdout.splitlines()))

    def test_a_file_in_the_way_is_a_clear_failure(self):
        with WorkFolder() as folder:
            folder.write("file", b"x")
            for name, args in (("texsamples", ["samples", folder.file("file/x")]),
                               ("skyboxgen", [folder.file("file/x"), "Gen", "long", "16"])):
                with self.subTest(name=name):
                    res = run(name, *args)
                    self.assertEqual((res.returncode, res.stdout), (1, ""))
                    self.assertIn("file/x: Not a directory", res.stderr)
            self.assertEqual(os.listdir(folder.path), ["file"])


if __name__ == "__main__":
    unittest.main()
