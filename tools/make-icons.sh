#!/usr/bin/env bash
# Renders the program's icon (dist/icons/cz.kalvera.dorin.svg) into the PNG sizes of the hicolor
# theme under dist/icons/hicolor/, which are committed: bash tools/make-icons.sh
# Needs rsvg-convert (librsvg2-bin) and optipng.
set -euo pipefail
cd "$(dirname "$0")/.."

svg=dist/icons/cz.kalvera.dorin.svg
for size in 16 22 24 32 48 64 128 256; do
    folder="dist/icons/hicolor/${size}x${size}/apps"
    mkdir -p "$folder"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$folder/cz.kalvera.dorin.png"
    optipng -quiet -o7 -strip all "$folder/cz.kalvera.dorin.png"
done
