"""What the files tests of the GLUT programs share: one X server for the
class, the program started in one work folder after another, a table of
cases that either end the program or show its pictures, its sample data,
and the end by the window's close button."""

import os
import subprocess

from xharness import BIN_DIR, SOURCE_DIR, SharedServerTestCase, WorkFolder, bin_path


# Files that are there but cannot be read as pictures: each must end the
# program at once with "Unable to open file: NAME", never hold it.
def fifo(name):
    """A named pipe with no writer: opening it to read would wait forever."""
    return lambda folder: os.mkfifo(folder.file(name))


def folder_named(name):
    return lambda folder: os.mkdir(folder.file(name))


def failing_read(name):
    """A regular file whose read fails (EIO): the reader's own memory at address 0."""
    return lambda folder: os.symlink("/proc/self/mem", folder.file(name))


def unusable(name):
    """(case name, maker) for each way above."""
    return [(f"{name} a named pipe", fifo(name)), (f"{name} a folder", folder_named(name)),
            (f"{name} fails to read", failing_read(name))]


class FilesTestCase(SharedServerTestCase):
    """Import the module, not the class (files_cases.FilesTestCase), so the
    test runner does not take this base for a test of its own.

    A subclass names its program and window title, and says how to wait for
    the first frame, where its picture surfaces are (or how to check the
    frame on the sample data) and what a "shows" case looks like. Cases are
    (name, makers, expected); each maker fills the work folder; expected is
    ("exit", status, stdout line or None, stderr text or None) or ("shows",
    what check_shows takes..., stderr text or None: then standard error
    stays empty)."""

    program = None       # the executable
    title = None         # regular expression of its window title
    cases = []           # the table above
    sample_sizes = {}    # sample file: its size in bytes

    # -- what a subclass says ----------------------------------------------
    def first_frame(self, win):
        """The first screenshot that shows the program's picture."""
        raise NotImplementedError

    def surfaces(self):
        """Name: function (s, t) in 0..1 to the pixel of that picture surface."""
        raise NotImplementedError

    def check_sample_frame(self, folder, img):
        """The first frame on the sample data: a picture, so not one flat
        colour, on every surface."""
        for name, pixel in self.surfaces().items():
            seen = {img.pixel(*pixel(s / 8, t / 8)) for s in range(1, 8) for t in range(1, 8)}
            self.assertGreater(len(seen), 10, f"{name} shows a picture")

    def check_shows(self, prog, *expected):
        raise NotImplementedError

    # -- running ------------------------------------------------------------
    def run_in(self, folder):
        """Starts the program once the window of the one before has gone."""
        self.x.wait_no_window(self.title)
        prog = self.x.run([bin_path(self.program)], cwd=folder.path)
        self.addCleanup(prog.stop)
        return prog

    def window(self):
        return self.x.find_window(self.title)

    def prepare_sample_data(self, folder):
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "prepare", self.program), BIN_DIR, folder.path],
                       check=True, timeout=120)

    def check_case(self, prog, expected):
        kind, *details, err = expected
        if kind == "exit":
            status, line = details
            self.assertEqual(prog.wait(timeout=60), status)
            self.assertEqual(prog.lines, [line] if line else [])
        else:
            self.check_shows(prog, *details)
        if err:
            self.assertIn(err, prog.stderr)
        elif kind == "shows":
            self.assertEqual(prog.stderr.strip(), "")

    # -- the tests every such program gets ------------------------------------
    def test_cases(self):
        for name, makers, expected in self.cases:
            with self.subTest(name), WorkFolder() as folder:
                for make in makers:
                    make(folder)
                prog = self.run_in(folder)
                try:
                    self.check_case(prog, expected)
                finally:
                    prog.stop()
                self.assertNoSanitizerReport(prog)

    def test_sample_data(self):
        with WorkFolder() as folder:
            self.prepare_sample_data(folder)
            for name, size in self.sample_sizes.items():
                self.assertEqual(os.path.getsize(folder.file(name)), size, name)
            prog = self.run_in(folder)
            self.check_sample_frame(folder, self.first_frame(self.window()))
            self.assertEqual(prog.stderr.strip(), "")
            prog.stop()
            self.assertNoSanitizerReport(prog)

    def test_closing_the_window_ends_with_status_0(self):
        with WorkFolder() as folder:
            self.prepare_sample_data(folder)
            prog = self.run_in(folder)
            win = self.window()
            self.first_frame(win)
            self.assertTrue(prog.running())
            self.assertEqual(self.x.close_and_wait(win, prog), 0)
            self.assertNoSanitizerReport(prog)
