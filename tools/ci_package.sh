#!/usr/bin/env bash
# CI: builds the Debian package in its own build folder (optimised, no tests),
# installs it with dpkg, runs the installed program from /usr/bin and removes
# the package again. Needs root (dpkg -i) and a machine without tintcrop
# installed, so that nothing of the user's is replaced or removed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/deps.sh"
ensure_packages $build_packages dpkg-dev file

if [ "$(id -u)" -ne 0 ]; then
  echo "ci_package: dpkg -i needs root" >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' tintcrop 2>/dev/null | grep -q "ok installed"; then
  echo "ci_package: a tintcrop package is already installed; not touching it" >&2
  exit 1
fi
if [ -e /usr/bin/tintcrop ]; then
  echo "ci_package: /usr/bin/tintcrop exists and belongs to no package; not touching it" >&2
  exit 1
fi

build=${BUILD_DIR:-$root/build-package}
rm -rf "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINTCROP_WERROR=ON \
  -DTINTCROP_TESTS=OFF -DTINTCROP_BENCH=OFF >/dev/null
cmake --build "$build" --target tintcrop
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tintcrop_*.deb)

echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libsdl2 libpng libheif1 libturbojpeg0; do
  case "$depends" in *"$lib"*) ;; *) echo "ci_package: no $lib in Depends" >&2; exit 1 ;; esac
done
dpkg -c "$deb"
for f in ./usr/bin/tintcrop ./usr/share/man/man1/tintcrop.1; do
  dpkg -c "$deb" | awk '{ print $6 }' | grep -qx "$f" || { echo "ci_package: $f not in the package" >&2; exit 1; }
done

trap 'dpkg -r tintcrop >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb" >/dev/null
version=$(/usr/bin/tintcrop --version)
echo "installed: $version ($(stat -c %s /usr/bin/tintcrop) bytes)"
case "$version" in "tintcrop "*) ;; *) echo "ci_package: unexpected version line" >&2; exit 1 ;; esac
[ -f /usr/share/man/man1/tintcrop.1 ] || { echo "ci_package: the man page was not installed" >&2; exit 1; }
dpkg -r tintcrop >/dev/null
trap - EXIT
if [ -e /usr/bin/tintcrop ]; then
  echo "ci_package: /usr/bin/tintcrop left behind by dpkg -r" >&2
  exit 1
fi
echo "package check: passed"
