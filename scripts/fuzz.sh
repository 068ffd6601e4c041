#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds, default 60).
set -euo pipefail
seconds=${1:-60}
build=${2:-build-fuzz}
[ -f fuzz/CMakeLists.txt ] || { echo "fuzz: no fuzz targets"; exit 0; }
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
for f in "$build"/fuzz_*; do
  [ -x "$f" ] || continue
  corpus="$build/corpus-$(basename "$f")"
  mkdir -p "$corpus"
  echo "fuzz: $(basename "$f") for ${seconds}s"
  "$f" -max_total_time="$seconds" -print_final_stats=0 "$corpus" fuzz/corpus 2>&1 | tail -n 1
done
