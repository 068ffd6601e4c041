#!/usr/bin/env bash
# Installs the build into a scratch prefix, as a user would, and renders every installed
# example scene from there (small, one sample a pixel): the scenes find their meshes and images
# in the prefix and the tool its plug-ins beside itself, with the source tree out of reach.
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/varnex-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir "$prefix/out"
cd "$prefix/out"
unset VARNEX_PLUGIN_PATH OCIO
scenes=("$prefix"/share/varnex/examples/*.json)
[ -e "${scenes[0]}" ] || { echo "no example scenes installed in $prefix/share/varnex/examples"; exit 1; }
failed=0
for scene in "${scenes[@]}"; do
  name=$(basename "$scene" .json)
  if ! "$prefix/bin/varnex" render "$scene" -q --width 48 --height 48 --samples 1 ${VARNEX_EXAMPLE_THREADS:-} \
       -o "$prefix/out/$name.png"; then
    echo "installed example $name does not render"
    failed=1
  fi
done
echo "rendered ${#scenes[@]} installed examples"
exit $failed
