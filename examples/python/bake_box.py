"""A bake driven from Python: the rounded box's tiles baked into its UV layout at two tile
widths, colour, normal and height from one pass each, written as files.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/bake_box.py [OUT_FOLDER]
"""
import pathlib
import sys

import varnex

here = pathlib.Path(__file__).resolve().parent
out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "out/bake")
out.mkdir(parents=True, exist_ok=True)

scene = varnex.Scene(here.parent / "mesh_rounded_box_tiles.json")
tiles = next(name for name in scene.maps if scene.maps[name].class_name == "VarnexTile")
for width in (4, 8):
    scene.maps[tiles]["tileWidth"] = width
    tex = scene.bake(object="box", size=512, samples=2, outputs=("color", "normal", "height"))
    for output, image in tex.items():
        path = out / f"box_w{width}_{output}.png"
        scene.write_image(image, path, output=output, depth=16)
        print(f"wrote {path} {image.shape}")
