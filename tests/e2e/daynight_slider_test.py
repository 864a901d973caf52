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
PERIOD = 0.02            # between auto-repeat steps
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


def pages(position, direction):
    """The positions a press held beside the thumb steps through to the end."""
    end = HIGH if direction > 0 else LOW
    run = []
    while position != end:
        position = page(position, direction)
        run.append(position)
    return run


def mix(position):
    s = value_at(position)
    t = f32(1 - s)
    return tuple(int(n * t + d * s) for n, d in zip(NIGHT, DAY))


def slider_values(prog):
    return [l for l in prog.lines if "slider(" in l]


class Slider(ProgramTestCase):
    def setUp(self):
        self.folder = WorkFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("night.raw", bytes(NIGHT) * PIXELS)
        self.folder.write("earth.raw", bytes(DAY) * PIXELS)
        self.x = XServer()
        self.addCleanup(self.x.stop)   # also when the rest of setUp fails
        self.x.start()
        self.prog = self.x.run([bin_path("daynight")], cwd=self.folder.path)
        self.prog.wait_line(r"reshape\(1024, 532\)")
        self.win = self.x.find_window("^Day, Night$")
        self.x.wait_pixel(self.win, *PICTURE, close_to(NIGHT))
        # Input only once the slider is up.
        self.x.wait_pixel(self.win, SLIDER_X + LOW - 10, SLIDER_Y, close_to((147, 128, 128), 1))

    def tearDown(self):
        # The program must have lived through the test; it is stopped first,
        # so a failed check leaves nothing running.
        survived = self.prog.running()
        self.x.stop()
        self.assertTrue(survived, f"daynight ended ({self.prog.proc.returncode}):\n{self.prog.stderr}")
        self.assertNoSanitizerReport(self.prog)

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

    def hold(self, slider_x, until, past=0.0):
        """Presses beside the thumb and releases `past` seconds after the line
        matching `until` came; returns the index of the press's first line."""
        self.prog.skip_output()
        start = len(self.prog.lines)
        self.x.move_in(self.win, *self.at(slider_x))
        self.x.button_down()
        try:
            line = self.prog.wait_line(until)
            came = self.prog.times[self.prog.lines.index(line, start)]
            time.sleep(max(0.0, came + past - time.monotonic()))
        finally:
            self.x.button_up()
        return start

    def mark(self):
        """Index of an output line that follows every button event sent so far:
        the window's height is toggled by a pixel and its reshape line awaited.
        X delivers the resize after those events, and daynight takes its events
        in order."""
        self.marks += 1
        height = 532 + self.marks % 2
        self.prog.skip_output()
        start = len(self.prog.lines)
        self.x.resize(self.win, 1024, height)
        line = self.prog.wait_line(re.escape(f'We got a "reshape(1024, {height})" event'))
        return self.prog.lines.index(line, start)

    def test_holding_repeats_to_each_end(self):
        self.marks = 0
        for slider_x, direction in [(900, +1), (40, -1)]:
            run = pages(HIGH if direction < 0 else LOW, direction)
            # Held on for ten repeat periods past the end: the tick after the
            # one that reaches it stops, so nothing more comes.
            start = self.hold(slider_x, re.escape(printed(value_at(run[-1]))), past=10 * PERIOD)
            got = self.prog.lines[start:self.mark()]
            self.assertEqual(got, [printed(value_at(p)) for p in run])
            self.assertEqual(len(got), 24)
            times = self.prog.times[start:start + len(got)]
            # 500 ms before the first repeat, 20 ms between the others; timers
            # never fire early, so lower bounds hold however loaded we are.
            self.assertGreater(times[1] - times[0], 0.3)
            self.assertGreater(times[-1] - times[1], 22 * PERIOD * 0.7)

    def test_repeat_keeps_to_the_clock_however_long_a_frame_takes(self):
        # A frame of 524,288 points takes longer than a period here; the 22
        # steps after the first repeat still take 22 periods, not 22 frames.
        self.marks = 0
        run = pages(LOW, +1)
        start = self.hold(900, re.escape(printed(value_at(run[-1]))))
        times = self.prog.times[start:start + len(run)]
        self.assertEqual(self.prog.lines[start:start + len(run)], [printed(value_at(p)) for p in run])
        self.assertLess(times[-1] - times[1], 22 * PERIOD + 0.3)

    def test_release_stops_the_repeat(self):
        self.marks = 0
        position = LOW
        # A release that reaches daynight only once the repeat is at an end
        # shows nothing; then it is tried the other way, at most three times.
        for slider_x, direction in [(900, +1), (40, -1), (900, +1)]:
            run = pages(position, direction)
            start = self.hold(slider_x, re.escape(printed(value_at(run[1]))))   # the first repeat
            released = self.mark()
            got = self.prog.lines[start:released]
            self.assertEqual(got, [printed(value_at(p)) for p in run[:len(got)]])
            position = run[len(got) - 1]
            if position not in (LOW, HIGH):
                break
        else:
            self.fail("every release reached daynight only after the repeat had reached an end")
        # Ten repeat periods after daynight took the release, still nothing.
        time.sleep(max(0.0, self.prog.times[released] + 10 * PERIOD - time.monotonic()))
        self.assertEqual(self.prog.lines[released + 1:self.mark()], [])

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
