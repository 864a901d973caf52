"""scripts/bench_table.py: the table it prints from Google Benchmark's JSON,
and the page it writes for docs/benchmarks.md, which must say that it is
generated, by what, when and on how many cores."""

import datetime
import json
import os
import subprocess
import sys
import tempfile
import unittest

from xharness import SOURCE_DIR

SCRIPT = os.path.join(SOURCE_DIR, "scripts", "bench_table.py")


def median(name, ms):
    return {"run_name": name, "aggregate_name": "median", "real_time": ms, "time_unit": "ms"}


class BenchTable(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.json = os.path.join(self.folder.name, "load_bench.json")
        runs = [median("load/jpeg/512/ours/real_time", 2.0), median("load/jpeg/512/libjpeg/real_time", 4.0),
                median("load/jpeg/512/stbi/real_time", 8.0), median("frame/sink/real_time", 1.5),
                median("load/pngphoto/2048/ours/real_time", 3.0),
                median("load/pngphoto/2048/libpngsimple/real_time", 6.0),
                median("load/pngphoto/2048/spng/real_time", 7.5), median("load/pngphoto/2048/stbi/real_time", 4.0)]
        with open(self.json, "w") as f:
            json.dump({"benchmarks": runs}, f)

    def run_table(self, *args):
        res = subprocess.run([sys.executable, SCRIPT, *args, self.json], capture_output=True, text=True, timeout=60)
        self.assertEqual(res.returncode, 0, res.stderr)
        return res.stdout

    def test_the_printed_table_holds_the_medians_and_ratios(self):
        out = self.run_table()
        row = next(line for line in out.splitlines() if line.startswith("jpeg 512x512"))
        self.assertEqual(row.split()[2:8], ["2.000", "8.000", "0.25", "4.000", "0.50", "-"])
        self.assertIn("met     jpeg 512x512: ours <= 1.15 x bare decode (0.50)", out)
        self.assertRegex(out, r"daynight frame: blend into a sink +1\.500")

    def test_the_viewer_is_held_to_its_floor_in_ratios_of_one_run(self):
        viewer = os.path.join(self.folder.name, "viewer.json.viewer")
        who = ("ours", "serial", "floor", "floor-kept")
        with open(viewer, "w") as f:
            json.dump({
                "cores": 8,
                "start_ms": {"ours/2048": 300, "ours/64": 200, "serial/2048": 500, "serial/64": 200,
                             "floor/2048": 190, "floor/64": 100, "floor-kept/2048": 180, "floor-kept/64": 100},
                "start_peak_mib": {"ours/2048": 330, "ours/64": 110, "serial/2048": 400, "serial/64": 110,
                                   "floor/2048": 210, "floor/64": 80, "floor-kept/2048": 300, "floor-kept/64": 80},
                "switch_peak_mib": dict(zip(who, (340, 480, 360, 300))),
                "switch_ms": dict(zip(who, (32, 200, 30, 40))),
                "face_pixel_mib": 96.0,
            }, f)
        out = subprocess.run([sys.executable, SCRIPT, self.json, viewer], capture_output=True, text=True,
                             timeout=60, check=True).stdout
        # Added over the 64-pixel start: 100 ms against 90 and 80, 220 MiB against 130 and 220; after
        # the switches 230 MiB against 280 and 220.
        for line in ("MISSED  ours: start-up added by 2048 faces <= 1.1 x floor (1.11)",
                     "MISSED  ours: start-up added by 2048 faces <= 1.1 x floor-kept (1.25)",
                     "met     ours: a switch 2048 -> 2048 <= 1.1 x floor (1.07)",
                     "met     ours: a switch 2048 -> 2048 <= 1.1 x floor-kept (0.80)",
                     "MISSED  ours: peak added by 2048 faces at start <= 1.1 x floor (1.69)",
                     "met     ours: peak added by 2048 faces at start <= 1.1 x floor-kept (1.00)",
                     "met     ours: peak added after 20 switches <= 1.1 x floor (0.82)",
                     "met     ours: peak added after 20 switches <= 1.1 x floor-kept (1.05)"):
            self.assertIn(line, out)
        self.assertRegex(out, r"floor-kept +2048 faces add +80 ms, +220 MiB; a switch +40 ms")
        self.assertIn("met     jpeg 512x512: ours <= bare decode (0.50)", out)

    def test_the_photograph_like_png_is_held_to_its_peers(self):
        out = self.run_table()
        row = next(line for line in out.splitlines() if line.startswith("pngphoto 2048x2048"))
        # ours, stbi, ours/stbi, lib, ours/lib, simple, ours/simple, spng, ours/spng
        self.assertEqual(row.split()[2:11], ["3.000", "4.000", "0.75", "-", "-", "6.000", "0.50", "7.500", "0.40"])
        self.assertIn("met     pngphoto 2048x2048: ours <= 0.6 x libpng's simplified API (0.50)", out)
        self.assertIn("MISSED  pngphoto 2048x2048: ours <= 0.6 x stbi_load (0.75)", out)

    def test_the_page_is_the_same_table_headed_as_generated(self):
        page = os.path.join(self.folder.name, "benchmarks.md")
        before = datetime.datetime.now(datetime.timezone.utc).replace(second=0, microsecond=0)
        out = self.run_table("--page", page, "--cores", "7", "--note", "Load average 0.5 before the run.")
        after = datetime.datetime.now(datetime.timezone.utc)
        with open(page) as f:
            text = f.read()
        lines = text.splitlines()
        self.assertEqual(lines[0], "# Benchmarks")
        self.assertIn("<!-- Generated by scripts/bench: do not edit; run scripts/bench again. -->", lines)
        stamp = next(line for line in lines if line.startswith("Generated by `scripts/bench` on "))
        self.assertTrue(stamp.endswith(" UTC, on a machine with 7 cores."), stamp)
        when = datetime.datetime.strptime(stamp.split(" on ")[1][:16], "%Y-%m-%d %H:%M").replace(
            tzinfo=datetime.timezone.utc)
        self.assertTrue(before <= when <= after, (before, when, after))
        self.assertIn("Load average 0.5 before the run.", lines)
        # The table printed on standard output, whole, inside one code block.
        fenced = text.split("```\n")
        self.assertEqual(len(fenced), 3, text)
        self.assertEqual(fenced[1].rstrip("\n"), out.rstrip("\n"))
        self.assertFalse(os.path.exists(page + ".tmp"))

    def test_the_page_defaults_to_this_machines_cores(self):
        page = os.path.join(self.folder.name, "benchmarks.md")
        self.run_table("--page", page)
        with open(page) as f:
            self.assertIn(f"on a machine with {os.cpu_count()} cores.", f.read())

    def test_the_converter_goals_are_read_off_its_runs(self):
        convert = os.path.join(self.folder.name, "convert.json.convert")
        with open(convert, "w") as f:
            json.dump({"cores": 15, "width": 8192, "face": 2048, "ms": {"mips": 1300.0, "no-mips": 1000.0},
                       "peak_mib": {"mips": 250.0, "no-mips": 300.0}, "input_mib": 128.0,
                       "output_mib": {"mips": 128.0, "no-mips": 96.0}}, f)
        out = self.run_table(convert)
        self.assertIn("skyboxconvert, fresh processes, 15 cores: 8192x4096 jpeg to KTX2 of 2048-pixel faces", out)
        self.assertIn("MISSED  convert: with mips <= 1.2 x without (1.30)", out)
        self.assertIn("met     convert mips: peak <= input + output pixels + 64 MiB (0.78)", out)
        self.assertIn("MISSED  convert no-mips: peak <= input + output pixels + 64 MiB (1.04)", out)

    def test_sections_follow_the_table_in_their_order(self):
        page = os.path.join(self.folder.name, "benchmarks.md")
        sections = []
        for name, text in [("truth.md", "## Known sky\n\n| a | b |\n"), ("floor.md", "## Floor\n\nratio 1.0\n")]:
            sections += ["--section", os.path.join(self.folder.name, name)]
            with open(sections[-1], "w") as f:
                f.write(text)
        self.run_table("--page", page, *sections)
        with open(page) as f:
            text = f.read()
        after_table = text.split("```\n")[2]
        self.assertEqual(after_table, "\n## Known sky\n\n| a | b |\n\n## Floor\n\nratio 1.0\n")


if __name__ == "__main__":
    unittest.main()
