"""Makes docs/skyboximport-tone-none.png and docs/skyboximport-tone-filmic.png:
the Front face of the sunny HDR panorama, imported with --tone none and with
the default filmic curve (both at the automatic exposure).

    python3 tests/e2e/shots/skyboximport_tone.py     (after a release build)
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BIN = os.environ.get("BIN_DIR", os.path.join(ROOT, "build", "release", "bin"))


def main():
    with tempfile.TemporaryDirectory() as work:
        pano = os.path.join(work, "Sunny.hdr")
        subprocess.run([os.path.join(BIN, "hdrsample"), "sunny", "2048", "1024", pano], check=True)
        for tone in ["none", "filmic"]:
            out = os.path.join(work, tone)
            subprocess.run([os.path.join(BIN, "skyboximport"), "--output", out, "--format", "png", "--size", "256",
                            "--tone", tone, pano], check=True)
            target = os.path.join(ROOT, "docs", f"skyboximport-tone-{tone}.png")
            shutil.copyfile(os.path.join(out, "Sunny_Front.png"), target)
            print(target)


if __name__ == "__main__":
    sys.exit(main())
