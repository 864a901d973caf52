"""zenivo when the GLU library cannot be used: an error box that names it and
exit status 4, never a call through a null entry point."""

import re
import shutil
import subprocess

from xharness import WorkFolder, bin_path, main
from zenivo_common import ViewerTestCase, make_skybox


def a_library_without_glu():
    """The path of a real shared library that exports no GLU function."""
    out = subprocess.run(["ldd", bin_path("zenivo")], capture_output=True, text=True, check=True).stdout
    return re.search(r"libz\.so\.1 => (\S+)", out).group(1)


class Libraries(ViewerTestCase):
    def test_an_unusable_glu_library_ends_with_four(self):
        cases = [  # what stands in for libGLU.so.1
            ("a library without GLU", lambda path: shutil.copy(a_library_without_glu(), path)),
            ("no library at all", lambda path: open(path, "wb").write(b"not a library")),
        ]
        for what, make in cases:
            with self.subTest(what), WorkFolder() as folder, WorkFolder() as libs:
                make_skybox(folder.path, "Sky", size=16)
                make(libs.file("libGLU.so.1"))
                prog, _ = self.start(folder.path, env={"LD_LIBRARY_PATH": libs.path, "LANG": "C.UTF-8",
                                                       "LC_ALL": "", "LC_MESSAGES": ""}, expect_main=False)
                box = self.find_box(r"^Zenivo v1\.01$")
                self.assertEqual(self.box_text(box), "Sorry, can not load the GLU library libGLU.so.1.")
                self.assertTrue(self.box_has_error_icon(box))
                self.x.key(box, "Return")
                self.assertEqual(prog.wait(), 4)
                self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
