#!/usr/bin/env bash
# Builds tintcrop and captures part of the bundled sample picture without a
# window: writes out/ROSE.85S, out/rose-preview.png and screenshots in out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/deps.sh"
ensure_packages $build_packages

cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target tintcrop

mkdir -p "$root/out"
cd "$root/out"
# Zoom in 20 steps, nudge the picture left by 3 pixels, capture.
"$root/build/tintcrop" --keys "pageup*20 alt+left*3 enter" --preview rose-preview.png \
  --screenshots . "$root/samples/rose.pcx" ROSE.85S rose
echo "Wrote $root/out/ROSE.85S ($(stat -c %s ROSE.85S) bytes), rose-preview.png, view.png, preview.png"
