"""A heightfield from fractal noise over a numpy grid, saved as a float EXR (height data) and,
when matplotlib is installed, plotted.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/heightfield.py [OUT_FOLDER]
"""
import pathlib
import sys

import numpy as np

import varnex

out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "out/heightfield")
out.mkdir(parents=True, exist_ok=True)

size = 512
u, v = np.meshgrid(np.linspace(0, 8, size, dtype=np.float32), np.linspace(0, 8, size, dtype=np.float32))
points = np.stack([u, v, np.zeros_like(u)], axis=-1)          # (512, 512, 3)
height = varnex.noise.fractal(points, basis="perlin3d", type="Ridged Multi Fractal", levels=8,
                              lacunarity=2.0, h=1.0, offset=1.0, gain=2.0)   # (512, 512) float32
print(f"heights {height.min():.3f} to {height.max():.3f}")
varnex.write_image(height, str(out / "height.exr"), output="height")
print(f"wrote {out / 'height.exr'}")

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no plot")
else:
    fig, ax = plt.subplots(figsize=(6, 6))
    ax.imshow(height, cmap="terrain")
    ax.set_title("Ridged multi fractal, 8 levels")
    fig.savefig(out / "height_plot.png", dpi=100)
    print(f"wrote {out / 'height_plot.png'}")
