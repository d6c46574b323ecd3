#!/usr/bin/env bash
# Renders the README's screenshots offscreen with tools/screenshot and keeps a few of them, size
# optimised, in docs/screenshots/: bash tools/make-screenshots.sh
# Needs optipng (the test command's install step brings it).
set -euo pipefail
cd "$(dirname "$0")/.."

export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
cmake --preset debug >/dev/null
cmake --build --preset debug --target screenshot

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 build/debug/bin/screenshot "$scratch" >/dev/null

mkdir -p docs/screenshots
for shot in login compose progress dialog-addressbook dialog-archive dialog-contact-edit; do
    cp "$scratch/$shot.png" "docs/screenshots/$shot.png"
    optipng -quiet -o7 -strip all "docs/screenshots/$shot.png"
done
