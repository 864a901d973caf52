"""Makes docs/woodbox.png: woodbox on its sample data under Xvfb, as it first shows.

    python3 tests/e2e/shots/woodbox.py    (BIN_DIR defaults to build/release/bin)
"""

from sample_shot import take
from woodbox_scene_test import drawn

take("woodbox", drawn)
