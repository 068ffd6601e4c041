#!/usr/bin/env bash
# Renders every example scene into docs/gallery/: a small JPEG of each (its render settings,
# the longer side at SIZE pixels, a transparent background shown over light grey) and one
# contact sheet of them all, each under its name.
#   scripts/gallery.sh BIN_FOLDER [OUT_FOLDER] [SIZE]
set -euo pipefail
bin=${1:?the build\'s bin folder}
out=${2:-docs/gallery}
size=${3:-320}
cell=224  # the pictures' side on the contact sheet
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.jpg

cells=()
for scene in "$here"/examples/*.json; do
  name=$(basename "$scene" .json)
  # Each example at its own size and samples, so the gallery shows what a user renders.
  "$bin/varnex" render "$scene" -o "$work/$name.png" >/dev/null
  oiiotool "$work/$name.png" --fit:pad=1 "${size}x${size}" \
    --pattern constant:color=0.9,0.9,0.9,1 "${size}x${size}" 4 --over --ch R,G,B \
    -o "$work/$name.tif"
  # Without the render's metadata (its date above all), so that a picture that looks the same
  # is the same file.
  oiiotool "$work/$name.tif" --eraseattrib ".*" --nosoftwareattrib --quality 88 -o "$out/$name.jpg"
  # The contact sheet's cell: the picture, smaller, with its name on a band below it.
  oiiotool "$work/$name.tif" --resize "${cell}x${cell}" \
    --pattern constant:color=0.16,0.16,0.16 "${cell}x$(( cell + 22 ))" 3 \
    --text:x=5:y=$(( cell + 16 )):size=12:color=0.95,0.95,0.95:font="$font" "$name" \
    --paste +0+0 -o "$work/cell_$name.tif"
  cells+=("$work/cell_$name.tif")
  echo "gallery: $name"
done

columns=6
oiiotool "${cells[@]}" --mosaic:pad=4 "${columns}x$(( (${#cells[@]} + columns - 1) / columns ))" \
  --eraseattrib ".*" --nosoftwareattrib --quality 85 -o "$out/contact_sheet.jpg"
echo "gallery: $(ls "$out"/*.jpg | wc -l) images in $out, the contact sheet $out/contact_sheet.jpg"
