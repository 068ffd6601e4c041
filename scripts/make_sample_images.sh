#!/usr/bin/env bash
# Renders the sample images the Quiltex examples show (six brick faces and six wood planks)
# from the project's own maps in examples/images/sample_images.json, as 256-pixel JPEGs:
#   scripts/make_sample_images.sh [path/to/varnex]
set -euo pipefail
cd "$(dirname "$0")/.."
varnex="${1:-build/bin/varnex}"
scene=examples/images/sample_images.json
mkdir -p examples/images/bricks examples/images/planks
for i in 1 2 3 4 5 6; do
  "$varnex" render "$scene" --map "brick_$i" --quality 92 -q -o "examples/images/bricks/brick_$i.jpg"
  "$varnex" render "$scene" --map "plank_$i" --quality 92 -q -o "examples/images/planks/plank_$i.jpg"
done
