#!/usr/bin/env python3
"""The batch noise calls from Python beside the C++ batch entry point on the same points.

perlin3d and simplex3d over 10^6 points: the C++ entry point on one thread (the points
already split into x, y and z arrays), the Python call on one thread from a C-ordered
float32 (N, 3) array (and into an array given as out=, from float64 and from F-ordered
arrays), their ratio; then the Python
calls on every core and their speed-up over one thread, the fBm of 8 octaves as well. Each
figure is the fastest of --runs runs, the two sides taking turns.

    build/python/python3 bench/python/noise_batch.py [--build build] [--points 1000000] [--runs 15]
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np


def fastest(call, runs):
    best = float("inf")
    for _ in range(runs):
        t = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - t)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--points", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=15)
    args = ap.parse_args()
    build = pathlib.Path(args.build)
    sys.path.insert(0, str(build / "python"))
    import varnex

    n = args.points
    pts = np.random.default_rng(1).uniform(-100, 100, (n, 3)).astype(np.float32)
    cores = os.cpu_count()
    print(f"varnex {varnex.__version__}, {n} points, noise vector target {varnex.noise.vector_target()}, "
          f"{cores} cores, fastest of {args.runs} runs")
    with tempfile.TemporaryDirectory() as d:
        points_file = pathlib.Path(d) / "points.f32"
        pts.tofile(points_file)
        print(f"{'call':<34}{'ms':>9}{'ns/point':>10}{'vs C++':>9}")
        for name in ("perlin3d", "simplex3d"):
            fn = getattr(varnex.noise, name)
            cpp, py = float("inf"), float("inf")
            # Taking turns: each side sees the machine in the same states.
            for _ in range(3):
                out = subprocess.run([str(build / "bench" / "python_batch_reference"), name, str(points_file),
                                      str(args.runs)], capture_output=True, text=True, check=True)
                cpp = min(cpp, float(out.stdout.split()[0]))
                py = min(py, fastest(lambda: fn(pts, threads=1), args.runs))
            rows = [(f"C++ {name} batch, 1 thread", cpp), (f"Python {name}, 1 thread", py)]
            f64, fort, out = pts.astype(np.float64), np.asfortranarray(pts), np.empty(n, np.float32)
            rows.append((f"  into out= (no new array)", fastest(lambda: fn(pts, out=out, threads=1), args.runs)))
            rows.append((f"  from float64", fastest(lambda: fn(f64, threads=1), args.runs)))
            rows.append((f"  from F-ordered float32", fastest(lambda: fn(fort, threads=1), args.runs)))
            for label, t in rows:
                print(f"{label:<34}{t * 1e3:>9.3f}{t / n * 1e9:>10.2f}{t / cpp:>8.2f}x")
        print()
        print(f"{'threaded call':<34}{'1 thread ms':>12}{'all ms':>9}{'speed-up':>10}")
        calls = {
            "perlin3d": lambda t: varnex.noise.perlin3d(pts, threads=t),
            "simplex3d": lambda t: varnex.noise.simplex3d(pts, threads=t),
            "fractal fBm 8 over perlin3d": lambda t: varnex.noise.fractal(pts, type="fBm", levels=8, threads=t),
            "worley F1, F2": lambda t: varnex.noise.worley(pts, count=2, threads=t),
        }
        for label, call in calls.items():
            one = fastest(lambda: call(1), max(3, args.runs // 3))
            every = fastest(lambda: call(0), args.runs)
            print(f"{label:<34}{one * 1e3:>12.2f}{every * 1e3:>9.2f}{one / every:>9.1f}x")


if __name__ == "__main__":
    main()
