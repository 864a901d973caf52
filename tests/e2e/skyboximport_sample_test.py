"""The sample skyboxes scripts/run shows: the clear sky comes first, with
blue above, ground below, and the sun's disc where its elevation and
azimuth put it; the two face-marking samples stay in the catalogue."""

import math
import os
import subprocess

from xharness import SOURCE_DIR, WorkFolder, bin_path, gl_perspective, gl_rotate, mat_mul, GLView, main
from zenivo_common import ViewerTestCase

SUN_ELEVATION, SUN_AZIMUTH = 20, 30  # as scripts/prepare/zenivo draws it


class Sample(ViewerTestCase):
    def test_the_clear_sky_is_shown_first(self):
        with WorkFolder() as folder:
            subprocess.run([os.path.join(SOURCE_DIR, "scripts", "prepare", "zenivo"), bin_path(""), folder.path],
                           check=True)
            self.assertEqual(sorted(n.split("_")[0] for n in os.listdir(folder.file("Skyboxes"))),
                             ["Afternoon"] * 6 + ["Harbour"] * 6 + ["Meadow"] * 6)
            prog, win = self.start(folder.path)
            self.assertEqual(self.first_caption, "Zenivo v1.01          Afternoon   1024   90°   0°   65°")
            img = self.x.screenshot(win)
            high, low = img.pixel(img.width // 4, 5), img.pixel(img.width // 4, img.height - 5)
            self.assertGreater(high[2], high[0] + 30, f"the sky {high} is not blue")
            self.assertLess(max(low), 110, f"the ground {low} is not plain and dark")
            self.assertGreater(low[1], low[2], f"the ground {low} is not green-brown")
            # Where the sun should be: its direction with +X to the right,
            # turned into the viewer's frame, whose +x is on the left.
            el, az = math.radians(SUN_ELEVATION), math.radians(SUN_AZIMUTH)
            sun = (-math.sin(az) * math.cos(el) * 1000, math.sin(el) * 1000, math.cos(az) * math.cos(el) * 1000)
            view = GLView(gl_perspective(65, img.width / img.height, 0.1, 1e5),
                          mat_mul(gl_rotate(0, 1, 0, 0), gl_rotate(180, 0, 1, 0)), img.width, img.height)
            sx, sy = view.pixel(sun)
            self.assertTrue(min(img.pixel(sx, sy)) > 235, f"no sun at {sx}, {sy}: {img.pixel(sx, sy)}")
            self.assertLess(min(img.pixel(sx, sy + 12)), 235, "the sun is a disc, not a bright band")
            self.x.key(win, "space")
            self.wait_caption(win, lambda s: s[0] == "Harbour")
            self.x.key(win, "space")
            self.wait_caption(win, lambda s: s[0] == "Meadow")
            self.x.key(win, "Escape")
            self.assertEqual(prog.wait(), 0, prog.stderr)


if __name__ == "__main__":
    main()
