"""The Python examples run as the README gives them and write what they say."""
import subprocess
import sys

import pytest

from conftest import ROOT, read_image

EXAMPLES = ROOT / "examples" / "python"


@pytest.mark.parametrize("script,files", [
    ("wedge.py", ["wall_w2_fbm.png", "wall_w8_turbulence.png", "wall_w4_fbm.json"]),
    ("heightfield.py", ["height.exr"]),
    ("bake_box.py", ["box_w4_color.png", "box_w8_normal.png", "box_w8_height.png"]),
])
def test_example_runs_and_writes_its_files(tmp_path, script, files):
    r = subprocess.run([sys.executable, str(EXAMPLES / script), str(tmp_path)], capture_output=True, text=True,
                       cwd=ROOT)
    assert r.returncode == 0, r.stderr
    for f in files:
        assert (tmp_path / f).exists(), (f, r.stdout)
        if not f.endswith(".json"):
            pixels, _ = read_image(tmp_path / f)
            assert pixels.max() > pixels.min(), f  # not a blank image
