#!/usr/bin/env bash
# Soaks the page: random use in Debian's headless Chromium and Firefox side
# by side, round after round, through the page's contract (pictures good,
# damaged, claiming huge sizes or none at all, several at once; drags,
# pinches, wheel turns, keys with modifiers, the controls, resizes,
# captures). Fails on an uncaught page error, a console error, a hang, or a
# download that `tintcrop --show` refuses, and keeps that round's seed,
# event log and pictures in build-web/soak-failures/KIND-seed-N.
#
# Usage: tools/soak_page.sh SECONDS [--seed N] [--rounds N]
#                           [--browsers chrome,firefox] [--verbose]
# The page is built into build-web/site and the program into
# build-web/native, as tools/ci_web.sh builds them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/deps.sh"
ensure_packages $build_packages $web_packages
[ $# -ge 1 ] || { echo "usage: tools/soak_page.sh SECONDS [options]" >&2; exit 2; }

(cd "$root/web" && [ -d node_modules/puppeteer-core ] || npm ci --no-audit --no-fund --loglevel=error)
"$root/tools/web.sh" "$root/build-web/site" >/dev/null
native=$root/build-web/native
cmake -S "$root" -B "$native" -G Ninja -DTINTCROP_WERROR=ON -DTINTCROP_TESTS=OFF -DTINTCROP_BENCH=OFF >/dev/null
cmake --build "$native" --target tintcrop >/dev/null
mkdir -p "$root/build-web/soak-failures"
TINTCROP_SITE=$root/build-web/site exec node "$root/tools/soak_page.mjs" "$@" \
  --tintcrop "$native/tintcrop" --kept "$root/build-web/soak-failures"
