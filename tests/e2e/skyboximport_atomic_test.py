"""skyboximport killed or failing at each step of moving a skybox into place,
on real processes: strace kills the import at, or makes fail, each rename
and link it makes, and a real SIGKILL lands while it moves. Afterwards the
viewer's rules (which names are listed, which scheme and which file each
face takes) must find the whole old skybox or the whole new one, judged by
the colours of the pictures it would load, and the next run removes what
the dead one left. Two imports of one name at once: one writes, one is
refused."""

import fcntl
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from xharness import WorkFolder, bin_path, main
from skyboximport_common import Picture, import_skybox

LONG = ["_Back", "_Front", "_Base", "_Top", "_Left", "_Right"]
SHORT = ["_bk", "_ft", "_dn", "_up", "_lf", "_rt"]
EXTENSIONS = [".jpg", ".bmp", ".png", ".tga"]
RED, BLUE = (230, 20, 20), (20, 20, 230)
MOVES = ["rename", "renameat", "renameat2", "link", "linkat"]
MAYBE_MOVES = ",".join("?" + m for m in MOVES)  # ? : not every machine has each call


def is_file(path):
    return os.path.isfile(path)  # links followed, as the viewer does


def listed_names(folder):
    """The catalogue: names of non-folder pictures with a front mark."""
    names = {}
    for entry in os.listdir(folder):
        dot = entry.rfind(".")
        if dot < 0 or entry[dot:].upper() not in [e.upper() for e in EXTENSIONS]:
            continue
        if os.path.isdir(os.path.join(folder, entry)):
            continue
        if "_FRONT" not in entry.upper() and "_FT" not in entry.upper():
            continue
        underscore = entry.rfind("_")
        if underscore > 0:
            names.setdefault(entry[:underscore].lower(), entry[:underscore])
    return sorted(names.values(), key=str.lower)


def scheme_of(folder, name):
    """The suffixes the viewer loads with: the first NAME_Front.* (then
    NAME_ft.*) of the listing decides, and it must be a file."""
    entries = os.listdir(folder)
    for suffixes in (LONG, SHORT):
        prefix = (name + suffixes[1] + ".").lower()
        for entry in entries:
            if entry.lower().startswith(prefix):
                if is_file(os.path.join(folder, entry)):
                    return suffixes
                break
    return None


def viewer_file(folder, stem):
    """The file the viewer loads for a face: extensions in its order, the
    exact spelling first, then byte order."""
    entries = os.listdir(folder)
    for extension in EXTENSIONS:
        wanted = stem + extension
        found = sorted((e != wanted, e) for e in entries
                       if e.lower() == wanted.lower() and is_file(os.path.join(folder, e)))
        if found:
            return os.path.join(folder, found[0][1])
    return None


def colour_name(path):
    r, g, b = Picture.read(path).get(4, 4)
    for name, c in (("old", RED), ("new", BLUE)):
        if max(abs(x - y) for x, y in zip((r, g, b), c)) < 40:
            return name
    return f"{(r, g, b)}"


def skybox_state(folder, name):
    """'none' when not listed, 'old' or 'new' when the viewer would load six
    faces of that colour, else a description of the mix."""
    listed = listed_names(folder)
    if name.lower() not in [n.lower() for n in listed]:
        return "none"
    suffixes = scheme_of(folder, name)
    if suffixes is None:
        return "listed, but no front the viewer takes"
    colours = []
    for suffix in suffixes:
        path = viewer_file(folder, name + suffix)
        colours.append(colour_name(path) if path else "missing")
    return colours[0] if len(set(colours)) == 1 else "mix " + " ".join(colours)


def run_traced(args, inject, always=()):
    """skyboximport under strace with one injection (and those of always);
    its status."""
    cmd = ["strace", "-f", "-qq", "-o", os.devnull, *[a for i in [inject, *always] for a in ("-e", "inject=" + i)],
           bin_path("skyboximport"), *args]
    res = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    return res.returncode, res.stderr


def count_moves(args, log, always=()):
    """How many renames and links a run makes, per call."""
    subprocess.run(["strace", "-f", "-qq", "-o", log, "-e", "trace=" + MAYBE_MOVES,
                    *[a for i in always for a in ("-e", "inject=" + i)], bin_path("skyboximport"), *args],
                   capture_output=True, check=True, timeout=120)
    with open(log) as f:
        lines = f.read().splitlines()
    os.remove(log)
    calls = [re.match(r"(?:\d+ +)?(\w+)\(", line) for line in lines]
    return {call: sum(1 for m in calls if m and m.group(1) == call) for call in MOVES}


def leftovers(folder):
    return sorted(e for e in os.listdir(folder) if e.startswith(".skyboximport"))


class Atomic(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = WorkFolder()
        for name, colour in (("red", RED), ("blue", BLUE)):
            Picture(64, 32, colour).write(cls.folder.file(name + ".bmp"))
        # The old skyboxes, as the import made them and as people have them.
        cls.old = {}
        for form, fmt in (("long", "jpg"), ("lower", "jpg"), ("short", "bmp"), ("png", "png")):
            out = cls.folder.file("old-" + form)
            status, _, err = import_skybox("--output", out, "--name", "Same", "--format", fmt,
                                           cls.folder.file("red.bmp"))
            assert status == 0, err
            for long, short in zip(LONG, SHORT):
                if form == "lower":
                    os.rename(f"{out}/Same{long}.{fmt}", f"{out}/same{long.lower()}.{fmt}")
                if form == "short":
                    os.rename(f"{out}/Same{long}.{fmt}", f"{out}/Same{short}.{fmt}")
            cls.old[form] = out
        os.makedirs(cls.folder.file("old-none"))
        cls.old["none"] = cls.folder.file("old-none")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def fresh(self, form):
        work = self.folder.file("work")
        shutil.rmtree(work, ignore_errors=True)
        shutil.copytree(self.old[form], work, symlinks=True)
        return work

    def assert_whole(self, work, allowed, context, others=()):
        state = skybox_state(work, "Same")
        self.assertIn(state, allowed, context)
        self.assertEqual([n.lower() for n in listed_names(work)],
                         sorted(list(others) + ([] if state == "none" else ["same"])), context)

    def test_every_step_killed_or_failing(self):
        no_links = ["?link,?linkat:error=EPERM"]  # a folder without hard links, as on FAT
        cases = [  # old skybox, arguments, what the old state is called, failures of every call
            ("long", ["--force"], "old", []),           # the same files, renamed over
            ("lower", ["--force", "--format", "png"], "old", []),  # old .jpg of another case would shadow .png
            ("png", ["--force"], "old", []),            # another extension
            ("short", ["--force"], "old", []),          # the short suffixes
            ("long", ["--force"], "old", no_links),
            ("none", ["--force"], "none", []),
            ("none", [], "none", []),                   # names claimed, not replaced
            ("none", [], "none", no_links),
        ]
        for form, extra, old_state, always in cases:
            work = self.fresh(form)
            args = ["--output", work, "--name", "Same", *extra, self.folder.file("blue.bmp")]
            self.assertEqual(skybox_state(work, "Same"), old_state)
            counts = count_moves(args, self.folder.file("moves.log"), always)
            if always:
                del counts["link"], counts["linkat"]
            self.assertGreaterEqual(sum(counts.values()), 6, (form, counts))
            for call, count in counts.items():
                for n in range(1, count + 1):
                    for how in ("signal=SIGKILL", "error=ENOSPC"):
                        context = (form, extra, always, call, n, how)
                        work = self.fresh(form)
                        status, err = run_traced(args, f"{call}:{how}:when={n}", always)
                        if how.startswith("error"):
                            # A failed step the import can go on without (its
                            # probe for hard links) may end in the new skybox;
                            # any other puts the old one back.
                            self.assertIn(status, [0, 1], context)
                            if status == 1:
                                self.assertIn("No space left on device; nothing written", err, context)
                            self.assert_whole(work, [[old_state], ["new"]][status == 0], context)
                        else:
                            self.assert_whole(work, [old_state, "new"], context)
                        # The next run, of another name, leaves nothing of the dead one.
                        status, _, err = import_skybox("--output", work, "--name", "Other",
                                                       self.folder.file("red.bmp"))
                        self.assertEqual(status, 0, (context, err))
                        self.assertEqual(leftovers(work), [], context)
                        self.assert_whole(work, [old_state, "new"], context, others=["other"])
                        if not extra and not always and skybox_state(work, "Same") == "none":
                            # The faces it had claimed went with it, so the name is free again.
                            self.assertEqual([e for e in os.listdir(work) if e.startswith("Same")], [], context)
                        # Whatever the dead run left, a new import of the name works.
                        status, _, err = import_skybox("--output", work, "--name", "Same", "--force",
                                                       self.folder.file("blue.bmp"))
                        self.assertEqual(status, 0, (context, err))
                        self.assertEqual(skybox_state(work, "Same"), "new", context)

    def test_replacing_leaves_only_the_new_files(self):
        for form in ("long", "lower", "png", "short"):
            work = self.fresh(form)
            status, _, err = import_skybox("--output", work, "--name", "Same", "--force", "--format", "tga",
                                           self.folder.file("blue.bmp"))
            self.assertEqual(status, 0, err)
            self.assertEqual(sorted(os.listdir(work)), sorted(f"Same{s}.tga" for s in LONG), form)
            self.assertEqual(skybox_state(work, "Same"), "new", form)

    def test_real_kill_while_moving(self):
        # Each move is slowed down so that a SIGKILL sent from here lands
        # between two of them.
        for form in ("long", "short"):
            states = set()
            args = ["--output", self.folder.file("work"), "--name", "Same", "--force", self.folder.file("blue.bmp")]
            self.fresh(form)
            count = sum(count_moves(args, self.folder.file("moves.log")).values())
            for after in range(1, count + 1):
                work = self.fresh(form)
                log = self.folder.file("slow.log")
                if os.path.exists(log):
                    os.remove(log)
                tracer = subprocess.Popen(
                    ["strace", "-f", "-qq", "-o", log, "-e", "trace=" + MAYBE_MOVES, "-e",
                     "inject=" + MAYBE_MOVES + ":delay_exit=30000", bin_path("skyboximport"), *args],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                deadline = time.time() + 60
                while time.time() < deadline and tracer.poll() is None:
                    with open(log) if os.path.exists(log) else open(os.devnull) as f:
                        moves = [m for m in map(re.compile(r"(\d+) +(rename\w*|link\w*)\(").match, f) if m]
                    if len(moves) >= after:
                        os.kill(int(moves[0].group(1)), signal.SIGKILL)
                        break
                    time.sleep(0.005)
                tracer.wait(timeout=60)
                self.assertNotEqual(tracer.returncode, 0, (form, after))  # killed, not finished
                self.assert_whole(work, ["old", "new"], (form, after))
                states.add(skybox_state(work, "Same"))
            self.assertEqual(states, {"old", "new"}, form)  # the kills landed on both sides of the front

    def test_only_dead_runs_folders_are_removed(self):
        work = self.fresh("none")
        gone = subprocess.Popen(["true"])
        gone.wait()
        dead_pid = gone.pid

        def run_folder(name, lock=None):
            path = os.path.join(work, name)
            os.makedirs(path)
            with open(os.path.join(path, "Same_Back.jpg"), "wb") as f:
                f.write(b"x")
            if lock is not None:
                f = open(os.path.join(path, "lock"), "w")
                if lock:
                    fcntl.flock(f, fcntl.LOCK_EX)
                return f
            return None

        held = run_folder(f".skyboximport-{dead_pid}-aaaaaa", lock=True)   # locked: a live run
        free = run_folder(f".skyboximport-{dead_pid}-bbbbbb", lock=False)  # lock free: dead
        run_folder(f".skyboximport-{dead_pid}-cccccc")                     # no lock, process gone: dead
        run_folder(f".skyboximport-{os.getpid()}-dddddd")                  # no lock yet, process alive
        run_folder(".skyboximport-notours")                                # not our pattern
        target = self.folder.file("elsewhere")
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, "keep.jpg"), "wb") as f:
            f.write(b"x")
        os.symlink(target, os.path.join(work, f".skyboximport-{dead_pid}-eeeeee"))
        status, _, err = import_skybox("--output", work, "--name", "Other", self.folder.file("red.bmp"))
        self.assertEqual(status, 0, err)
        kept = [f".skyboximport-{dead_pid}-aaaaaa", f".skyboximport-{dead_pid}-eeeeee",
                f".skyboximport-{os.getpid()}-dddddd", ".skyboximport-notours"]
        self.assertEqual(leftovers(work), sorted(kept))
        self.assertTrue(os.path.exists(os.path.join(target, "keep.jpg")))
        self.assertTrue(os.path.exists(os.path.join(work, f".skyboximport-{dead_pid}-aaaaaa", "Same_Back.jpg")))
        held.close()
        free.close()

    def test_two_imports_of_one_name_at_once(self):
        big = self.folder.file("big.bmp")
        Picture(512, 256, BLUE).write(big)
        for names in (("Same", "Same"), ("Same", "SAME")):
            for _ in range(4):
                work = self.fresh("none")
                runs = [subprocess.Popen([bin_path("skyboximport"), "--output", work, "--name", n, big],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for n in names]
                results = [(r.wait(timeout=120), r.stderr.read()) for r in runs]
                for r in runs:
                    r.stdout.close()
                    r.stderr.close()
                self.assertEqual(sorted(s for s, _ in results), [0, 2], results)
                refused = [e for s, e in results if s == 2][0]
                self.assertRegex(refused, r"(already in|another import is writing a skybox named)", refused)
                self.assertEqual(len([e for e in os.listdir(work) if not e.startswith(".")]), 6)
                self.assertEqual(leftovers(work), [])
        # With --force the second waits for the first, then replaces it.
        work = self.fresh("long")
        runs = [subprocess.Popen([bin_path("skyboximport"), "--output", work, "--name", "Same", "--force", big],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(2)]
        self.assertEqual([r.wait(timeout=120) for r in runs], [0, 0])
        self.assertEqual(skybox_state(work, "Same"), "new")
        self.assertEqual(sorted(os.listdir(work)), sorted(f"Same{s}.jpg" for s in LONG))


if __name__ == "__main__":
    main()
