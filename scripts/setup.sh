#!/usr/bin/env bash
# Installs the Debian packages the build needs, skipping those already present.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
          libopenimageio-dev openimageio-tools zlib1g-dev libtbb-dev nlohmann-json3-dev libcli11-dev libnoise-dev
          clang libclang-rt-14-dev libopencolorio-dev libhwy-dev libcpp-httplib-dev chromium
          libembree-dev libassimp-dev python3)
# The farm tests' one-node Slurm cluster (scripts/slurm-local.sh).
packages+=(slurm-wlm munge)
# The Python module and its tests (which read written images back through OpenImageIO).
packages+=(python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-openimageio)
# The condensed face the editor's page sets the dialogs in, nearest in width to the host's
# dialog font.
packages+=(fonts-dejavu-extra)
# The names on the gallery's contact sheet (scripts/gallery.sh).
packages+=(fonts-dejavu-core)
# The client test of baked normal maps and tangents (make check-blender): Blender, run headless.
packages+=(blender)
# The editor's browser tests run on node and npm; where they are missing, Debian's are taken
# (a machine that has them from elsewhere keeps its own).
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
