#!/usr/bin/env python3
"""Turns Google Benchmark JSON files into the one table scripts/bench prints.

Case names: load/FORMAT/SIDE/WHO (WHO = ours, stbi, libjpeg, libpng, libpngsimple, spng; the
floors are load/floor/SIDE/memcpy and load/floor/SIDE/fresh), skybox/SIDE/STAGE
and daynight's frame/gl, frame/sink. Times are the medians of the repetitions.
A .first file holds lines "load/FORMAT/SIDE/first MS", one per fresh process.

With --page PATH the table also goes into a Markdown page of its own
(docs/benchmarks.md from scripts/bench), headed by what made it, when, and on
how many cores, so that no one edits it by hand or reads it as another run's.
--note TEXT adds a line under that header (the load average, the arguments).
"""
import argparse
import contextlib
import datetime
import io
import json
import os
import re
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
# lib: the bare libjpeg or libpng decode; simple: libpng's simplified API; spng: libspng;
# first: ours, the first load of a fresh process
PEERS = ("stbi", "lib", "simple", "spng", "memcpy", "fresh", "first")
FACES = 6
FORMATS = ("bmp8", "bmp24", "bmp32", "tga24", "tga32", "jpeg", "png", "pngphoto")


def medians(paths):
    found = {}
    for path in paths:
        if path.endswith((".viewer", ".convert")):
            continue
        if path.endswith(".first"):
            firsts = {}
            for line in open(path):
                name, ms = line.split()
                firsts.setdefault(name, []).append(float(ms))
            for name, values in firsts.items():
                values.sort()
                found[name] = values[len(values) // 2]
            continue
        with open(path) as f:
            text = f.read()
        if not text.strip():  # a benchmark whose cases a filter left out
            continue
        for run in json.loads(text)["benchmarks"]:
            if run.get("aggregate_name") == "median":
                name = re.sub(r"/(real_time|repeats:\d+)", "", run["run_name"])
                found[name] = run["real_time"] * UNIT_MS[run["time_unit"]]
    return found


def rows(found):
    """(case, ours ms, {peer: ms}, bytes) in reading order."""
    out = []
    loads = {}
    for name in found:
        parts = name.split("/")
        if parts[0] == "load" and parts[1] != "floor" and parts[3] != "first":
            loads.setdefault((int(parts[2]), parts[1]), None)
    order = lambda key: (key[0], FORMATS.index(key[1]) if key[1] in FORMATS else len(FORMATS))
    for side, fmt in sorted(loads, key=order):
        base = f"load/{fmt}/{side}/"
        if base + "ours" not in found:
            continue
        peers = {"stbi": found.get(base + "stbi"),
                 "lib": found.get(base + "libjpeg", found.get(base + "libpng")),
                 "simple": found.get(base + "libpngsimple"),
                 "spng": found.get(base + "spng"),
                 "memcpy": found.get(f"load/floor/{side}/memcpy"),
                 "fresh": found.get(f"load/floor/{side}/fresh"),
                 "first": found.get(base + "first")}
        out.append((f"{fmt} {side}x{side}", found[base + "ours"], peers, side * side * 4))
    for stage in ("show", "switch", "switch-serial", "decoding", "conversion", "texture"):
        for name, ms in found.items():
            parts = name.split("/")
            if parts[0] == "skybox" and parts[2] == stage:
                side = int(parts[1])
                out.append((f"skybox 6x{side}x{side} jpeg: {stage}", ms, {}, FACES * side * side * 4))
    for stage in ("levels", "plain", "mips", "plain-zstd", "mips-zstd"):
        for name, ms in found.items():
            parts = name.split("/")
            if parts[0] == "cubefile" and parts[1] == stage:
                side = int(parts[2])
                out.append((f"cube file 6x{side}x{side} 8-bit KTX2: {stage}", ms, {}, FACES * side * side * 3))
    for who, label in (("gl", "blend and draw"), ("sink", "blend into a sink")):
        if f"frame/{who}" in found:
            out.append((f"daynight frame: {label}", found[f"frame/{who}"], {}, 1024 * 512 * 3 * 2))
    return out


def number(ms):
    return "-" if ms is None else f"{ms:.3f}" if ms < 10 else f"{ms:.1f}"


def ratio(ours, peer):
    return "-" if peer is None else f"{ours / peer:.2f}"


FLOORS = (("floor", "floor"), ("floor-kept", "floor-kept"))


def viewer_lines(found, paths):
    """The viewer's goals: start-up, switching and peak memory, most of them
    as ratios to the floor measured in the same run."""
    viewer = next((json.load(open(p)) for p in paths if p.endswith(".viewer")), None)
    if viewer is None:
        return
    ms, peak, switch_peak = viewer["start_ms"], viewer["start_peak_mib"], viewer["switch_peak_mib"]
    switch_ms = viewer.get("switch_ms", {})
    yield ""
    yield f"viewer, fresh processes, {viewer['cores']} cores: launch to the loaded caption, peak resident memory"
    whos = [w for w in ("ours", "serial", "floor", "floor-kept") if f"{w}/2048" in ms]
    for who in whos:
        for side in (2048, 64):
            key = f"{who}/{side}"
            yield f"  {who:10} 6x{side}x{side} jpeg: start {ms[key]:6.0f} ms, peak {peak[key]:5.0f} MiB"
        yield (f"  {who:10} 2048 faces add {ms[f'{who}/2048'] - ms[f'{who}/64']:5.0f} ms, "
               f"{peak[f'{who}/2048'] - peak[f'{who}/64']:4.0f} MiB; a switch "
               f"{switch_ms.get(who, float('nan')):4.0f} ms, 20 switches peak {switch_peak[who]:5.0f} MiB")
    bound = peak["ours/64"] + 2.5 * viewer["face_pixel_mib"]
    for who in ("ours", "serial"):
        r = ms[f"{who}/2048"] / ms[f"{who}/64"]
        yield goal(f"{who}: start-up 2048 <= 1.5 x start-up 64", r <= 1.5, r)
        for what, value in (("start", peak[f"{who}/2048"]), ("20 switches", switch_peak[who])):
            yield goal(f"{who}: peak after {what} <= {bound:.0f} MiB (64 peak + 2.5 x face pixels)", value <= bound,
                       value / bound)
    fast, serial = found.get("skybox/2048/switch"), found.get("skybox/2048/switch-serial")
    if fast and serial:
        yield goal("switch <= 0.4 x serial switch", fast <= 0.4 * serial, fast / serial)

    def added(values, who):
        return values[f"{who}/2048"] - values[f"{who}/64"]

    for floor, name in FLOORS:
        if f"{floor}/2048" not in ms:
            continue
        checks = [
            ("start-up added by 2048 faces", added(ms, "ours"), added(ms, floor)),
            ("peak added by 2048 faces at start", added(peak, "ours"), added(peak, floor)),
            ("peak added after 20 switches", switch_peak["ours"] - peak["ours/64"], switch_peak[floor] - peak[f"{floor}/64"]),
        ]
        if "ours" in switch_ms and floor in switch_ms:
            checks.insert(1, ("a switch 2048 -> 2048", switch_ms["ours"], switch_ms[floor]))
        for what, ours, theirs in checks:
            r = ours / theirs
            yield goal(f"ours: {what} <= 1.1 x {name}", r <= 1.1, r)
    if any(f"{floor}/2048" in ms for floor, _ in FLOORS):
        yield ("floor = bench/floor_viewer.cpp, only a skybox's necessary work, freeing each face's pixels after the")
        yield ("upload; floor-kept keeps them, as TGLBMP keeps its pixel buffer after the upload.")


def convert_lines(paths):
    """The converter's goals: mips cost little, memory stays within its pixels."""
    convert = next((json.load(open(p)) for p in paths if p.endswith(".convert")), None)
    if convert is None:
        return
    w, face = convert["width"], convert["face"]
    yield ""
    yield (f"skyboxconvert, fresh processes, {convert['cores']} cores: {w}x{w // 2} jpeg to KTX2 of {face}-pixel "
           "faces, wall time and peak resident memory")
    for case in ("mips", "no-mips"):
        bound = convert["input_mib"] + convert["output_mib"][case] + 64
        yield (f"  {case:8} {convert['ms'][case]:7.0f} ms  peak {convert['peak_mib'][case]:5.0f} MiB "
               f"(input {convert['input_mib']:.0f} + output {convert['output_mib'][case]:.0f} + 64 = {bound:.0f} MiB)")
    r = convert.get("pair_ratio", convert["ms"]["mips"] / convert["ms"]["no-mips"])
    yield f"  median of {convert.get('pairs', '?')} pairs' ratios, mips / no-mips: {r:.2f}"
    yield goal("convert: with mips <= 1.2 x without", r <= 1.2, r)
    for case in ("mips", "no-mips"):
        bound = convert["input_mib"] + convert["output_mib"][case] + 64
        yield goal(f"convert {case}: peak <= input + output pixels + 64 MiB", convert["peak_mib"][case] <= bound,
                   convert["peak_mib"][case] / bound)


def print_table(paths):
    found = medians(paths)
    table = rows(found)
    head = ["case", "ours ms"]
    for peer in PEERS:
        head += [f"{peer} ms", f"ours/{peer}"]
    head.append("ours MB/s")
    lines = [head]
    for case, ours, peers, size in table:
        line = [case, number(ours)]
        for peer in PEERS:
            line += [number(peers.get(peer)), ratio(ours, peers.get(peer))]
        line.append(f"{size / (ours / 1e3) / 1e6:.0f}")
        lines.append(line)
    widths = [max(len(line[i]) for line in lines) for i in range(len(head))]
    for n, line in enumerate(lines):
        cells = [line[0].ljust(widths[0])] + [c.rjust(w) for c, w in zip(line[1:], widths[1:])]
        print("  ".join(cells))
        if n == 0:
            print("  ".join("-" * w for w in widths))
    print()
    print("lib = bare libjpeg-turbo or libpng decode into the same layout; simple = libpng's simplified API and")
    print("spng = libspng's row by row decode, both into the same layout; pngphoto = a photograph-like PNG;")
    print("memcpy = one copy of the same byte count;")
    print("fresh = the same copy into a buffer allocated and first touched each time; first = ours, the first load")
    print("of a fresh process (median of fresh processes; ours/first below 1 = warm loads are faster).")
    print("skybox stages are six faces each; daynight bytes are the two 1024x512 RGB pictures read per frame.")
    print("cube file: levels = the mip levels made alone; plain = level 0 written; mips = levels made and all written.")
    for line in verdicts(table):
        print(line)
    for line in cube_file_lines(found):
        print(line)
    for line in viewer_lines(found, paths):
        print(line)
    for line in convert_lines(paths):
        print(line)


def verdicts(table):
    """The goals the loaders are held to, read off the table."""
    yield ""
    for case, ours, peers, _ in table:
        fmt = case.split()[0]
        if fmt.startswith(("bmp", "tga")) and peers.get("stbi"):
            yield goal(f"{case}: ours <= stbi_load", ours <= peers["stbi"], ours / peers["stbi"])
        if fmt in ("jpeg", "png", "pngphoto") and peers.get("lib"):
            yield goal(f"{case}: ours <= 1.15 x bare decode", ours <= 1.15 * peers["lib"], ours / peers["lib"])
        if fmt == "jpeg" and peers.get("lib"):
            yield goal(f"{case}: ours <= bare decode", ours <= peers["lib"], ours / peers["lib"])
        if fmt == "png" and case.endswith("2048x2048") and peers.get("lib"):
            yield goal(f"{case}: ours <= 0.75 x bare libpng decode", ours <= 0.75 * peers["lib"], ours / peers["lib"])
        if fmt == "pngphoto" and not case.endswith("512x512"):
            for peer, name in (("simple", "libpng's simplified API"), ("stbi", "stbi_load")):
                if peers.get(peer):
                    yield goal(f"{case}: ours <= 0.6 x {name}", ours <= 0.6 * peers[peer], ours / peers[peer])
        if fmt in ("bmp32", "tga32") and case.endswith("2048x2048") and peers.get("memcpy"):
            yield goal(f"{case}: ours <= 3 x memcpy", ours <= 3 * peers["memcpy"], ours / peers["memcpy"])


def cube_file_lines(found):
    """What making and writing the levels adds to writing a cube map."""
    for name, plain in sorted(found.items()):
        parts = name.split("/")
        if parts[0] == "cubefile" and parts[1].startswith("plain"):
            mips = found.get(f"cubefile/{parts[1].replace('plain', 'mips')}/{parts[2]}")
            if mips:
                yield (f"cube file 6x{parts[2]}x{parts[2]} {parts[1]}: written with its levels = "
                       f"{mips / plain:.2f} x written without")


def goal(text, met, value):
    return f"{'met   ' if met else 'MISSED'}  {text} ({value:.2f})"


def page_text(table, cores, when, notes, sections=()):
    """The Markdown page around the printed table, then each section's own Markdown."""
    head = [
        "# Benchmarks",
        "",
        "<!-- Generated by scripts/bench: do not edit; run scripts/bench again. -->",
        "",
        f"Generated by `scripts/bench` on {when:%Y-%m-%d %H:%M} UTC, on a machine with {cores} cores.",
    ]
    head += [f"{note}" for note in notes]
    head += [
        "",
        "What the cases, the columns and the goals mean: [performance.md](performance.md).",
        "",
        "```",
    ]
    text = "\n".join(head) + "\n" + table.rstrip("\n") + "\n```\n"
    for section in sections:
        with open(section) as f:
            text += "\n" + f.read().rstrip("\n") + "\n"
    return text


def main(argv):
    parser = argparse.ArgumentParser(description="One table of medians from Google Benchmark JSON files.")
    parser.add_argument("--page", help="also write the table as a Markdown page to PATH")
    parser.add_argument("--note", action="append", default=[], help="a line under the page's header")
    parser.add_argument("--cores", type=int, default=os.cpu_count(), help="the machine's cores (default: this one's)")
    parser.add_argument("--section", action="append", default=[],
                        help="a file of Markdown added to the page under the table")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    text = io.StringIO()
    with contextlib.redirect_stdout(text):
        print_table(args.files)
    sys.stdout.write(text.getvalue())
    if args.page:
        when = datetime.datetime.now(datetime.timezone.utc)
        # Written beside and then renamed, so a failed run never leaves half a page.
        tmp = args.page + ".tmp"
        with open(tmp, "w") as f:
            f.write(page_text(text.getvalue(), args.cores, when, args.note, args.section))
        os.replace(tmp, args.page)


if __name__ == "__main__":
    main(sys.argv[1:])
