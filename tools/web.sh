#!/usr/bin/env bash
# Builds the page: the core (capture, greys, LCD model, .85S writer, PCX
# reader, names), built by CMake from the program's own libraries with
# Debian's emscripten, with the page's HTML, CSS and script and libheif's
# decoder, into one folder that any static server can serve (default
# build-web/site).
#   tools/web.sh [--serve [PORT]] [OUT_DIR]
# --serve then serves it on 127.0.0.1 (port 8085 unless given) until ^C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/deps.sh"
ensure_packages $web_packages

serve=0 port=8085 out=
while [ $# -gt 0 ]; do
  case $1 in
  --serve)
    serve=1
    if [[ ${2:-} =~ ^[0-9]+$ ]]; then port=$2; shift; fi
    ;;
  -*) echo "usage: tools/web.sh [--serve [PORT]] [OUT_DIR]" >&2; exit 255 ;;
  *) out=$1 ;;
  esac
  shift
done
out=${out:-$root/build-web/site}

# libheif's decoder comes from npm, pinned by the lock file.
if [ ! -d "$root/web/node_modules/libheif-js" ] ||
   [ "$root/web/package-lock.json" -nt "$root/web/node_modules/.package-lock.json" ]; then
  (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
fi

# The core: the program's own libraries, configured by CMake for Debian's
# emscripten (which finds its acorn through NODE_PATH).
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
core=$root/build-web/core
if [ ! -f "$core/build.ninja" ]; then
  emcmake cmake -S "$root" -B "$core" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINTCROP_WERROR=ON >/dev/null
fi
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-6} cmake --build "$core" --target tintcrop_page
mkdir -p "$out/libheif"
cp "$core/web/core.js" "$core/web/core.wasm" "$out/"

# The page's own files: its HTML, CSS, icons, manifest and every module of
# its script (the service worker is written below).
page_files=(index.html style.css manifest.webmanifest icon.svg icon-192.png icon-512.png)
for f in "$root"/web/*.js; do
  [ "$(basename "$f")" = sw.js ] || page_files+=("$(basename "$f")")
done
for f in "${page_files[@]}"; do
  cp "$root/web/$f" "$out/$f"
  # Offline the page needs every one of them from the cache.
  grep -q "'$f'" "$root/web/sw.js" || { echo "web/sw.js does not cache $f" >&2; exit 1; }
done
cp "$root/web/node_modules/libheif-js/libheif-wasm/libheif.js" \
   "$root/web/node_modules/libheif-js/libheif-wasm/libheif.wasm" \
   "$root/web/node_modules/libheif-js/libheif-wasm/LICENSE" "$out/libheif/"
# The service worker's cache is named after what it caches, so any change
# to the page is a new cache.
version=$(cat "$out"/*.html "$out"/*.js "$out"/*.css "$out"/core.wasm | sha256sum | cut -c1-12)
sed "s/@VERSION@/$version/" "$root/web/sw.js" >"$out/sw.js"
echo "page built in $out ($(stat -c %s "$out/core.wasm") bytes of wasm)"

if [ $serve -eq 1 ]; then
  echo "serving on http://127.0.0.1:$port/ (^C to stop)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$out" "$port"
fi
