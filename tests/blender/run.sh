#!/usr/bin/env bash
# The client test with Blender: for each of the project's meshes Blender computes its tangents
# and they are compared with ours corner by corner; then normal maps baked by varnex (a noise
# on the 2D map channel and the tile example) are rendered by Blender through its Normal Map
# node and compared side by side with Blender's own Bump node on the height baked with them.
# Usage: tests/blender/run.sh [BUILD]; BLENDER names the program (default: blender on PATH).
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
blender=${BLENDER:-blender}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# Runs a script in Blender; its own lines are shown, Blender's log only when it fails.
inBlender() {
  local what=$1
  shift
  if "$blender" -b --factory-startup --python-exit-code 1 --python "$@" >"$work/log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^(side |/|[^ ]+: [0-9]+ corners)' "$work/log" | sed "s|^|  |"
    echo "ok: $what"
  else
    failed=$((failed + 1))
    cat "$work/log"
    echo "FAILED: $what"
  fi
}

for mesh in "$root"/examples/assets/{rounded_box,vase,column,plank_floor}.obj; do
  name=$(basename "$mesh" .obj)
  if ! "$build/tests/varnex_mesh_tangents" "$mesh" >"$work/$name.tangents"; then
    failed=$((failed + 1))
    echo "FAILED: tangents of $name"
    continue
  fi
  inBlender "tangents of $name against Blender's" "$root/tests/blender/tangents.py" -- "$mesh" "$work/$name.tangents"
done

box="$root/examples/assets/rounded_box.obj"
cat >"$work/noise.json" <<JSON
{"maps": {"n": {"class": "VarnexNoise", "params": {"color1": [0, 0, 0], "color2": [1, 1, 1], "size": 0.05},
                "Mapping": {"xyz_map": "Explicit Map Channel 2D"}}},
 "scene": {"objects": [{"type": "mesh", "name": "box", "file": "$box"}]},
 "render": {"object": "box"}}
JSON
for scene in "$work/noise.json" "$root/examples/mesh_rounded_box_tiles.json"; do
  name=$(basename "$scene" .json)
  if ! "$build/bin/varnex" bake "$scene" --object box --size 512 --samples 4 --output normal,height -d 16 \
      -o "$work/${name}_{output}.png" >"$work/bake.log" 2>&1; then
    cat "$work/bake.log"
    failed=$((failed + 1))
    echo "FAILED: bake of $name"
    continue
  fi
  inBlender "normal map of $name rendered in Blender against Blender's bump of its height" \
    "$root/tests/blender/normal_map_render.py" -- "$box" "$work/${name}_normal.png" "$work/${name}_height.png"
done

echo "blender: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
