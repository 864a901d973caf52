"""daynight's slider under a real mouse: dragging, paging, auto-repeat, and
the blended picture read back from the screen."""

import math
import re
import struct
import time

from xharness import ProgramTestCase, WorkFolder, XServer, bin_path, close_to, main

NIGHT, DAY = (200, 0, 0), (0, 0, 200)
PIXELS = 1024 * 512
LENGTH = 1004            # the slider spans x = 10 to 1014
LOW, HIGH = 23, LENGTH - 26
SLIDER_X, SLIDER_Y = 10, 10   # slider origin inside the main window; y of the pointer
PICTURE = (512, 300)     # a pixel of the picture, in the main window


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def value_at(position):
    return f32((position - LOW) / (LENGTH - 49))


def printed(value):
    return 'We got a "slider(%f)" event' % value


def page(position, direction):
    return min(max(math.trunc(position + direction * (0.04 * LENGTH)), LOW), HIGH)


def mix(position):
    s = value_at(position)
    t = f32(1 - s)
    return tuple(int(n * t + d * s) for n, d in zip(NIGHT, DAY))


def slider_values(prog):
    return [l for l in prog.lines if "slider(" in l]


class Slider(ProgramTestCase):
    def setUp(self):
        self.folder = WorkFolder()
        self.folder.write("night.raw", bytes(NIGHT) * PIXELS)
        self.folder.write("earth.raw", bytes(DAY) * PIXELS)
        self.x = XServer()
        self.x.start()
        self.prog = self.x.run([bin_path("daynight")], cwd=self.folder.path)
        self.prog.wait_line(r"reshape\(1024, 532\)")
        self.win = self.x.find_window("^Day, Night$")
        self.x.wait_pixel(self.win, *PICTURE, close_to(NIGHT))
        # Input only once the slider is up.
        self.x.wait_pixel(self.win, SLIDER_X + LOW - 10, SLIDER_Y, close_to((147, 128, 128), 1))

    def tearDown(self):
        self.assertTrue(self.prog.running(), self.prog.stderr)
        self.x.stop()
        self.assertNoSanitizerReport(self.prog)
        self.folder.cleanup()

    def at(self, slider_x):
        return (SLIDER_X + slider_x, SLIDER_Y)

    def click(self, slider_x):
        self.x.move_in(self.win, *self.at(slider_x))
        self.x.click()

    def test_drag_mixes_and_keeps_reporting_off_the_track(self):
        middle = 500
        # Past the track's end (x >= length - 6) and outside the window the
        # thumb stays, and each motion reports the same value again.
        self.x.drag(self.win, [self.at(LOW), self.at(middle), self.at(1000), self.at(1090), self.at(990)])
        self.prog.wait_line(re.escape(printed(1.0)))
        lines = slider_values(self.prog)
        self.assertEqual(lines[0], printed(0.0))  # the press on the thumb
        self.assertEqual(lines[-1], printed(1.0))
        still = lines[1:-1]
        self.assertGreaterEqual(still.count(printed(value_at(middle))), 3, lines)
        self.assertEqual(set(still), {printed(value_at(middle))}, lines)
        self.x.wait_pixel(self.win, *PICTURE, close_to(DAY))

        self.prog.skip_output()
        self.x.drag(self.win, [self.at(HIGH), self.at(middle)])
        self.prog.wait_line(re.escape(printed(value_at(middle))))
        expected = mix(middle)   # 0.499476: (100, 0, 99)
        self.assertEqual(expected, (100, 0, 99))
        self.x.wait_pixel(self.win, *PICTURE, close_to(expected))
        for p in [(5, 25), (1018, 530), (300, 100)]:
            self.assertEqual(self.x.screenshot(self.win).pixel(*p), expected, p)

    def test_click_beside_the_thumb_pages_truncated(self):
        positions = [LOW]
        for slider_x, direction in [(600, +1), (600, +1), (30, -1)]:
            positions.append(page(positions[-1], direction))
            self.click(slider_x)
            self.prog.wait_line(re.escape(printed(value_at(positions[-1]))))
        self.assertEqual(positions, [23, 63, 103, 62])
        self.assertEqual(slider_values(self.prog), [printed(value_at(p)) for p in positions[1:]])
        self.x.wait_pixel(self.win, *PICTURE, close_to(mix(62)))

    def hold(self, slider_x, until):
        start = len(self.prog.lines)
        self.x.move_in(self.win, *self.at(slider_x))
        self.x.button_down()
        try:
            self.prog.wait_line(until)
        finally:
            self.x.button_up()
        return start

    def test_holding_repeats_to_each_end(self):
        for slider_x, direction, end in [(900, +1, HIGH), (40, -1, LOW)]:
            positions = [HIGH if direction < 0 else LOW]
            while positions[-1] != end:
                positions.append(page(positions[-1], direction))
            start = self.hold(slider_x, re.escape(printed(value_at(end))))
            # The tick after the one that reaches the end stops: nothing follows.
            time.sleep(0.3)
            got = self.prog.lines[start:]
            self.assertEqual(got, [printed(value_at(p)) for p in positions[1:]])
            self.assertEqual(len(got), 24)
            times = self.prog.times[start:]
            # 500 ms before the first repeat, 20 ms between the others; timers
            # never fire early, so lower bounds hold however loaded we are.
            self.assertGreater(times[1] - times[0], 0.3)
            self.assertGreater(times[-1] - times[1], 22 * 0.02 * 0.7)

    def test_release_stops_the_repeat(self):
        start = self.hold(900, r"slider\(0\.083770\)")  # the first repeat: 23 -> 63 -> 103
        time.sleep(0.6)
        count = len(self.prog.lines)
        time.sleep(0.4)
        self.assertEqual(len(self.prog.lines), count)
        got = self.prog.lines[start:]
        self.assertLess(len(got), 10, got)
        self.assertNotIn(printed(1.0), got)

    def test_hover_lights_the_thumb(self):
        face = (SLIDER_X + LOW - 10, SLIDER_Y)   # inside the thumb, clear of the grip lines
        track = (SLIDER_X + 600, SLIDER_Y)
        plain = self.x.wait_pixel(self.win, *face, close_to((147, 128, 128), 1))   # (0.575, 0.5, 0.5)
        track_colour = self.x.screenshot(self.win).pixel(*track)
        self.x.move_in(self.win, *face)
        lit = self.x.wait_pixel(self.win, *face, lambda p: p != plain)
        self.assertTrue(close_to((185, 166, 166), 1)(lit), lit)       # + 0.15
        for a, b in zip(lit, plain):
            self.assertAlmostEqual(a - b, 0.15 * 255, delta=1.5)
        self.assertEqual(self.x.screenshot(self.win).pixel(*track), track_colour)
        self.x.move_in(self.win, *track)
        self.x.wait_pixel(self.win, *face, close_to(plain))
        self.assertEqual(slider_values(self.prog), [])


if __name__ == "__main__":
    main()
