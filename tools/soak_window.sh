#!/usr/bin/env bash
# Soaks the real window: random real X events (the window's own keys and
# chords, drags, wheel, clicks, resizes, F11, focus changes, the grey view)
# against the sanitizer build on a private Xvfb server, round after round on
# the bundled pictures and a large photo, each round ended with Enter or Esc.
# Fails on a sanitizer report from the program's code, a crash, a hang, an
# unexpected exit code or a missing file, and keeps that round's seed, event
# log and output in BUILD_DIR/soak-failures/seed-N.
#
# Usage: tools/soak_window.sh SECONDS [--seed N] [--rounds N]
#                             [--round-seconds MIN MAX] [--manager WM|'']
# Environment: BUILD_DIR (default build-asan, the sanitizer build that
# tools/ci_sanitize.sh makes; configured and built here when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-asan}
[ $# -ge 1 ] || { echo "usage: tools/soak_window.sh SECONDS [options]"; exit 2; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTINTCROP_SANITIZE=ON -DTINTCROP_WERROR=ON -DTINTCROP_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target tintcrop >/dev/null
exec python3 "$root/tools/soak_window.py" "$@" --binary "$build/tintcrop" --root "$root" \
  --kept "$build/soak-failures"
