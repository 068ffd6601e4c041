#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds, default 60).
# The pattern reader starts from fuzz/corpus; the image-file loading from small images of each
# format in fuzz/corpus_images; the scene reader from the example scenes, with a
# dictionary of the scene format's keys and every parameter name the maps define; the mesh
# reader from fuzz/corpus_mesh (small meshes of each format, the first byte picking it); the
# editor's requests from fuzz/editor_requests.
set -euo pipefail
seconds=${1:-60}
build=${2:-build-fuzz}
jobs=${3:-4}
[ -f fuzz/CMakeLists.txt ] || { echo "fuzz: no fuzz targets"; exit 0; }
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNEX_FUZZ=ON -DVARNEX_TESTS=OFF -DVARNEX_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_bond_pattern fuzz_scene fuzz_image_file fuzz_mesh
cmake --build "$build" -j "$jobs" --target fuzz_editor_request

dict="$build/scene.dict"
{
  for k in varnex maps class params Mapping render scene keys camera objects lights type map view width height \
           samples time timeUnit frames fps output realWorld bakeSize filter bumpAmount lit depth particles emitter; do
    echo "\"\\\"$k\\\"\""
  done
  grep -hoE '\(\s*[A-Za-z_:0-9]+,\s*"[A-Za-z_][A-Za-z0-9_]*"' maps/*/*.cpp common/*.cpp |
    sed -E 's/.*"([^"]+)"/"\\"\1\\""/' | sort -u
  grep -rhoE '"Varnex[A-Za-z]+"' maps libraries | sed -E 's/"([^"]+)"/"\\"\1\\""/' | sort -u
} > "$dict"

for f in "$build"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$build/corpus-$name"
  mkdir -p "$corpus"
  extra=()
  case "$name" in
    fuzz_scene) seeds="examples"; extra=(-dict="$dict" -max_len=16384 -rss_limit_mb=4096 -timeout=20) ;;
    fuzz_image_file) seeds="fuzz/corpus_images"; extra=(-max_len=65536 -rss_limit_mb=4096 -timeout=20) ;;
    fuzz_mesh) seeds="fuzz/corpus_mesh"; extra=(-max_len=32768 -rss_limit_mb=4096 -timeout=20) ;;
    fuzz_editor_request) seeds="fuzz/editor_requests"; extra=(-max_len=4096 -rss_limit_mb=4096 -timeout=20) ;;
    *) seeds="fuzz/corpus" ;;
  esac
  echo "fuzz: $name for ${seconds}s"
  log="$build/$name.log"
  asan=""
  # OpenImageIO frees its texture systems through a base class of another size, and the image
  # libraries leak on their error paths (libpng and libjpeg leave by longjmp).
  [ "$name" = fuzz_image_file ] && asan="new_delete_type_mismatch=0:detect_leaks=0"
  if ! ASAN_OPTIONS="$asan" "$f" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$build/" "${extra[@]}" \
       "$corpus" "$seeds" > "$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $name found a fault; the input is in $build/ (crash-*, timeout-*, leak-* or oom-*)"
    exit 1
  fi
  tail -n 1 "$log"
done
