"""What the skyboxconvert tests share: running it, and looking at a skybox
the way the viewer would, in a few directions."""

import subprocess

from xharness import bin_path
from skyboximport_common import CROSS, VIEWER, Picture, import_skybox, unit


def convert(*args, cwd=None):
    """Runs skyboxconvert; returns (status, standard output, standard error)."""
    res = subprocess.run([bin_path("skyboxconvert"), *map(str, args)], cwd=cwd, capture_output=True, text=True,
                         timeout=300)
    return res.returncode, res.stdout, res.stderr


# Eight directions to look in: the four around, up, down and two between.
VIEWS = [(0, 0, 1), (1, 0, 0), (0, 0, -1), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (1, 1, 1), (-1, -0.5, 0.7)]


def face_point(d):
    """The cross face a direction meets, and (a, b) on it from -1 to 1."""
    d = unit(d)
    best = max(CROSS, key=lambda f: sum(c * x for c, x in zip(CROSS[f][0], d)))
    centre, right, down = CROSS[best]
    depth = sum(c * x for c, x in zip(centre, d))
    return best, sum(r * x for r, x in zip(right, d)) / depth, sum(w * x for w, x in zip(down, d)) / depth


def look(faces, d, reach=2):
    """The mean colour of a patch of (2 reach + 1)^2 pixels of the viewer's
    faces (by long suffix) around direction d."""
    face, a, b = face_point(d)
    pic = faces[next(s for s, f in VIEWER.items() if f == face)]
    n = pic.width
    cx, cy = int((a + 1) / 2 * n), int((b + 1) / 2 * n)
    total, count = [0, 0, 0], 0
    for y in range(max(0, cy - reach), min(n, cy + reach + 1)):
        for x in range(max(0, cx - reach), min(n, cx + reach + 1)):
            for c in range(3):
                total[c] += pic.get(x, y)[c]
            count += 1
    return tuple(t / count for t in total)


def imported_faces(folder, name, *inputs, extra=()):
    """The viewer's faces skyboximport makes of inputs, as BMP, by suffix."""
    status, _, err = import_skybox("--output", "Skyboxes", "--format", "bmp", "--force", "--name", name, *extra,
                                   *inputs, cwd=folder.path)
    if status != 0:
        raise AssertionError(f"skyboximport {' '.join(inputs)}: {status} {err}")
    return {s: Picture.read(folder.file(f"Skyboxes/{name}{s}.bmp")) for s in VIEWER}
