"""Makes docs/photoplane.png: photoplane on its sample data under Xvfb, as it first shows.

    python3 tests/e2e/shots/photoplane.py    (BIN_DIR defaults to build/release/bin)
"""

from sample_shot import take
from photoplane_scene_test import drawn

take("photoplane", drawn)
