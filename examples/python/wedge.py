"""A wedge: the brick wall rendered with a range of tile widths and noise types, one file and
one scene file per variant.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/wedge.py [OUT_FOLDER]
"""
import pathlib
import sys

import varnex

here = pathlib.Path(__file__).resolve().parent
out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "out/wedge")
out.mkdir(parents=True, exist_ok=True)

scene = varnex.Scene(here.parent / "tile_brick_wall.json")
for width in (2, 4, 8):
    for fractal in ("fBm", "Turbulence"):
        scene.maps["wall"]["tileWidth"] = width
        scene.maps["brick"]["fractalType"] = fractal
        name = f"wall_w{width}_{fractal.lower()}"
        img = scene.render(width=256, height=256, samples=2, view="plane")
        scene.write_image(img["color"], out / f"{name}.png")
        scene.save(out / f"{name}.json")
        print(f"wrote {out / name}.png and .json")
