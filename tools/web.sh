#!/usr/bin/env bash
# Builds the page: the core (capture, greys, LCD model, .85S writer, PCX
# reader, names) compiled to WebAssembly by Debian's emscripten, with the
# page's HTML, CSS and script and libheif's decoder, into one folder that any
# static server can serve (default build-web/site).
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
objects=$root/build-web/obj

# libheif's decoder comes from npm, pinned by the lock file.
if [ ! -d "$root/web/node_modules/libheif-js" ] ||
   [ "$root/web/package-lock.json" -nt "$root/web/node_modules/.package-lock.json" ]; then
  (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error)
fi

# Debian's emscripten finds its acorn through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
sources=(
  src/capture/capture.cpp
  src/image/scale_axis.cpp
  src/image/pcx.cpp
  src/base/file_bytes.cpp
  src/image/image.cpp
  src/image/decode/format_png.cpp
  src/image/decode/format_jpeg.cpp
  src/image/decode/format_gif.cpp
  src/image/decode/format_bmp.cpp
  src/image/decode/format_webp.cpp
  src/image/decode/format_tiff.cpp
  src/image/decode/format_heif_brands.cpp
  src/image/decode/unread_formats.cpp
  src/image/decode/pixel_limit.cpp
  src/image/decode/formats.cpp
  web/core/browser_loaders.cpp
  src/image/decode/exact_colours.cpp
  src/image/greys/greys.cpp
  src/image/greys/greys_linear.cpp
  src/image/greys/lcd_model.cpp
  src/calcfile/ti85.cpp
  src/capture/framing_numbers.cpp
  src/capture/framing_scale.cpp
  src/capture/framing_read.cpp
  src/outputs/batch_names.cpp
  web/core/page_core.cpp
)
flags=(-std=c++20 -O2 -Wall -Wextra -Werror -I"$root/src" -I"$root/web/core")
mkdir -p "$objects" "$out/libheif"
objs=()
for s in "${sources[@]}"; do
  o=$objects/$(echo "$s" | tr / _).o
  objs+=("$o")
  # Rebuilt when the source or any header of ours is newer.
  if [ ! -f "$o" ] || [ -n "$(find "$root/src" "$root/web/core" "$root/$s" -newer "$o" -name '*.[ch]*' -print -quit)" ]; then
    em++ "${flags[@]}" -c "$root/$s" -o "$o"
  fi
done
em++ "${flags[@]}" "${objs[@]}" -o "$out/core.js" \
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createCore -sENVIRONMENT=web,worker \
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -sFILESYSTEM=0 \
  -sEXPORTED_FUNCTIONS=_malloc,_free \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8,HEAPU8

for f in index.html app.js style.css manifest.webmanifest icon.svg icon-192.png icon-512.png; do
  cp "$root/web/$f" "$out/$f"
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
