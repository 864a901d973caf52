"""A high-dynamic-range panorama imported by skyboximport and shown in
zenivo: with the view turned up to the sun (30 degrees up, ahead), the
brightest patch of the screen is the sun, at the centre; at the start view
it lies above the centre."""

import subprocess

from xharness import WorkFolder, bin_path, main
from skyboximport_common import import_skybox
from zenivo_common import ViewerTestCase


def brightest(img):
    """The centroid of the pixels at the screenshot's largest brightness, and their count."""
    top = max(sum(img.pixel(x, y)) for y in range(img.height) for x in range(img.width))
    spots = [(x, y) for y in range(img.height) for x in range(img.width) if sum(img.pixel(x, y)) >= top - 6]
    return (sum(x for x, _ in spots) / len(spots), sum(y for _, y in spots) / len(spots)), len(spots), top


class SunOnScreen(ViewerTestCase):
    def test_the_sun_is_brightest_where_it_lies(self):
        with WorkFolder() as folder:
            subprocess.run([bin_path("hdrsample"), "sunny", "1024", "512", folder.file("Sunny.hdr")], check=True)
            status, out, err = import_skybox("Sunny.hdr", cwd=folder.path)
            self.assertEqual(status, 0, err)
            self.assertIn("exposure", out)
            prog, win = self.start(folder.path)
            for name, points, elevation in [("start", [], 0), ("up to the sun", [(320, 300), (320, 240), (320, 180)], 30)]:
                with self.subTest(name):
                    self.x.key(win, "r")
                    self.wait_caption(win, lambda s: s[2:5] == (90, 0, 65))
                    if points:
                        self.x.drag(win, points)
                    self.wait_caption(win, lambda s: s[2:4] == (90, elevation))
                    img = self.x.screenshot(win)
                    (x, y), count, top = brightest(img)
                    centre = (img.width / 2, img.height / 2)
                    sky = sum(img.pixel(img.width // 2, img.height - 20))
                    print(f"{name}: brightest {top} at ({x:.1f}, {y:.1f}) over {count} pixels, sky {sky}")
                    self.assertGreaterEqual(top, 3 * 250)
                    self.assertLess(sky, top - 60, "the sun stands out of the sky")
                    self.assertGreater(count, 20)
                    self.assertLess(abs(x - centre[0]), 4)
                    if elevation == 30:
                        self.assertLess(abs(y - centre[1]), 4)
                    else:
                        self.assertLess(y, centre[1] - 150)
            self.x.key(win, "Escape")
            self.assertEqual(prog.wait(), 0)
            self.assertNoSanitizerReport(prog)


if __name__ == "__main__":
    main()
