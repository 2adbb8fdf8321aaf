#!/bin/sh
# Renders the default theme's pictures from their SVG sources.
#
# Each themes/sources/default/<path>.svg becomes themes/default/<path>.png at the pixel size
# written in the SVG (pictures are never scaled when shown, so the SVG size is the shown size).
# The PNGs are committed; run this after changing a source and look at the results.
# Needs rsvg-convert (librsvg2-bin).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/themes/sources/default"
dst="$root/themes/default"

command -v rsvg-convert >/dev/null 2>&1 || { echo "rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }

cd "$src"
find . -name '*.svg' | sort | while read -r f; do
    out="$dst/${f%.svg}.png"
    mkdir -p "$(dirname "$out")"
    rsvg-convert --format=png --output="$out" "$f"
done
echo "rendered $(find . -name '*.svg' | wc -l) pictures into $dst"
