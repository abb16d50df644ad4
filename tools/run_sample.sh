#!/usr/bin/env bash
# Builds tintcrop and captures part of the bundled sample picture without a
# window: writes out/ROSE.85S, out/rose-preview.png and screenshots in out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/deps.sh"
ensure_packages $build_packages

# Only what the program needs: no tests or benchmarks, whose packages a fresh
# machine may lack, in a build folder of its own.
build="$root/build-sample"
cmake -S "$root" -B "$build" -G Ninja -DTINTCROP_TESTS=OFF -DTINTCROP_BENCH=OFF >/dev/null
cmake --build "$build" --target tintcrop

mkdir -p "$root/out"
cd "$root/out"
# Zoom in 20 steps, nudge the picture left by 3 pixels, capture.
"$build/tintcrop" --keys "pageup*20 alt+left*3 enter" --preview rose-preview.png \
  --screenshots . "$root/samples/rose.pcx" ROSE.85S rose
echo "Wrote $root/out/ROSE.85S ($(stat -c %s ROSE.85S) bytes), rose-preview.png, view.png, preview.png"
