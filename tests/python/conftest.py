"""Shared helpers of the Python module's tests: the built tool and test programs, and image
files read back through OpenImageIO."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BIN = pathlib.Path(os.environ.get("VARNEX_BIN", ROOT / "build" / "bin"))
TESTS_BIN = pathlib.Path(os.environ.get("VARNEX_TESTS_BIN", ROOT / "build" / "tests"))
EXAMPLES = ROOT / "examples"


def tool(*args, check=True):
    """Runs the varnex tool; its completed process."""
    r = subprocess.run([str(BIN / "varnex"), *map(str, args)], capture_output=True, text=True)
    if check and r.returncode != 0:
        raise AssertionError(f"varnex {' '.join(map(str, args))} failed:\n{r.stderr}")
    return r


def read_image(path):
    """The pixels of an image file as stored, in its own type: (height, width, channels); a
    PNG's colour as it stores it, with its alpha not multiplied in."""
    import OpenImageIO as oiio

    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)
    inp = oiio.ImageInput.open(str(path), config)
    assert inp, oiio.geterror()
    try:
        pixels = inp.read_image(inp.spec().format)
        spec = inp.spec()
        attrs = {a.name: a.value for a in spec.extra_attribs}
        return pixels, attrs
    finally:
        inp.close()


def quantised(values, bits):
    """Float values as an integer file of that depth stores them: clamped, scaled and rounded
    half up in single precision, as the image writer converts them."""
    top = np.float32((1 << bits) - 1)
    v = np.clip(np.asarray(values, np.float32), np.float32(0), np.float32(1))
    return np.floor(v * top + np.float32(0.5)).astype(np.uint8 if bits == 8 else np.uint16)


def stored(values, bits, path):
    """Rendered values (associated alpha) as a file of that depth stores them. A PNG keeps
    colour with its alpha divided out: OpenImageIO's writer divides the quantised colour by
    the quantised alpha, truncating, and leaves colour where alpha is 0."""
    q = quantised(values, bits)
    if not str(path).endswith(".png") or q.shape[-1] != 4:
        return q
    top = (1 << bits) - 1
    c, a = q[..., :3].astype(np.int64), q[..., 3:].astype(np.int64)
    c = np.where(a > 0, np.minimum(c * top // np.where(a > 0, a, 1), top), c)
    return np.concatenate([c, a], axis=-1).astype(q.dtype)


@pytest.fixture
def brick_wall():
    import varnex

    return varnex.Scene(EXAMPLES / "tile_brick_wall.json")
