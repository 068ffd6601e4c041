"""Varnex from Python: scenes loaded, edited, rendered and baked into numpy arrays, and the
noise library evaluated over arrays of points, in the same process as the rest of a pipeline.

    import varnex, numpy as np
    scene = varnex.Scene("examples/tile_brick_wall.json")
    scene.maps["wall"]["tileWidth"] = 8
    img = scene.render(width=512, height=512, samples=4)      # {"color": (512, 512, 4) float32}
    scene.write_image(img["color"], "out/wall.exr")
    v = varnex.noise.perlin3d(np.zeros((1000, 3), np.float32))

Everything runs on the tool's own libraries: the same plug-ins, scene reader, renderer, bake
and image writer as the `varnex` command, with the same results.
"""

import sys as _sys

from ._varnex import (
    Map,
    Maps,
    Scene,
    SceneError,
    __version__,
    classes,
    noise,
    params,
    write_image,
)

# `import varnex.noise` and `from varnex.noise import perlin3d` find the compiled submodule.
_sys.modules[__name__ + ".noise"] = noise

__all__ = ["Map", "Maps", "Scene", "SceneError", "__version__", "classes", "noise", "params", "write_image"]
