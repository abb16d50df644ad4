#!/usr/bin/env bash
# Builds tintcrop and captures part of the bundled photograph without a
# window: writes out/CAT.85S, out/cat-preview.png and screenshots in out/.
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
# The cat's eyes: picture pixel 250,130 in the window's centre at zoom 0.42,
# in the LCD tone, a photo's default (linear light placed on the LCD's levels,
# dithered by the search); then capture.
"$build/tintcrop" --keys enter --at 250,130 --zoom 0.42 \
  --preview cat-preview.png --screenshots . "$root/samples/chelsea.png" CAT.85S cat
echo "Wrote $root/out/CAT.85S ($(stat -c %s CAT.85S) bytes), cat-preview.png, view.png, preview.png"
