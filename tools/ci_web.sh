#!/usr/bin/env bash
# Builds the page and the native program, installs the npm packages (the
# browser driver, libheif) from the lock file, and runs the browser tests in
# Debian's headless Chromium and Firefox: each file the page downloads is
# compared with the native program's.
#   tools/ci_web.sh            both browsers
#   TINTCROP_BROWSERS=firefox tools/ci_web.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/deps.sh"
ensure_packages $build_packages $web_packages imagemagick libheif-examples

start=$(date +%s)
(cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
"$root/tools/web.sh" "$root/build-web/site"
native=$root/build-web/native
cmake -S "$root" -B "$native" -G Ninja -DTINTCROP_WERROR=ON -DTINTCROP_TESTS=OFF -DTINTCROP_BENCH=OFF >/dev/null
cmake --build "$native" --target tintcrop
cd "$root/web"
TINTCROP_SITE=$root/build-web/site TINTCROP_NATIVE=$native/tintcrop node --test tests/
echo "web: build and browser tests took $(( $(date +%s) - start )) s"
