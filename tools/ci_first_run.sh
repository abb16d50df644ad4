#!/usr/bin/env bash
# CI: the README's first command, tools/run_sample.sh, on a fresh clone where
# pkg-config sees only the .pc files of the build packages (and the ones they
# require), none of a test-only package. It must build the program and write
# out/CAT.85S.
#
# Usage: tools/ci_first_run.sh [COMMIT]   (default: the checkout's HEAD; only
# committed work is in a clone)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/deps.sh"
ensure_packages $build_packages git
commit=$(git -C "$root" rev-parse "${1:-HEAD}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks "$root" "$work/tintcrop"
git -C "$work/tintcrop" checkout -q --detach "$commit"
# The clone's own list: the build packages are what the program needs there.
. "$work/tintcrop/tools/deps.sh"

# Copies NAME.pc and, recursively, what it requires, from where pkg-config
# normally finds them.
pcdir="$work/pkgconfig"
mkdir "$pcdir"
copy_pc() {
  local name=$1 dir req
  [ -e "$pcdir/$name.pc" ] && return 0
  dir=$(pkg-config --variable=pcfiledir "$name") || { echo "ci_first_run: no $name.pc" >&2; return 1; }
  cp -L "$dir/$name.pc" "$pcdir/"
  for req in $(pkg-config --print-requires --print-requires-private "$name" | awk '{ print $1 }'); do
    copy_pc "$req"
  done
}
for pkg in $build_packages; do
  for pc in $(dpkg -L "$pkg" 2>/dev/null | grep '\.pc$' || true); do
    copy_pc "$(basename "$pc" .pc)"
  done
done
echo "pkg-config sees: $(cd "$pcdir" && ls | tr '\n' ' ')"

# No test-only package may be visible, or the check proves nothing.
for pkg in $test_packages; do
  for pc in $(dpkg -L "$pkg" 2>/dev/null | grep '\.pc$' || true); do
    name=$(basename "$pc" .pc)
    if [ -e "$pcdir/$name.pc" ]; then
      echo "ci_first_run: $name.pc (from the test package $pkg) is needed by a build package" >&2
      exit 1
    fi
  done
done
if env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$pcdir" pkg-config --exists gtest; then
  echo "ci_first_run: gtest is still visible" >&2
  exit 1
fi

set +e
env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$pcdir" "$work/tintcrop/tools/run_sample.sh" >"$work/run.log" 2>&1
rc=$?
set -e
if [ $rc -ne 0 ]; then
  cat "$work/run.log"
  echo "ci_first_run: tools/run_sample.sh failed on a fresh clone (exit $rc)" >&2
  exit 1
fi
out="$work/tintcrop/out/CAT.85S"
if [ ! -f "$out" ] || [ "$(head -c 8 "$out")" != "**TI85**" ] || [ "$(stat -c %s "$out")" -ne 3144 ]; then
  cat "$work/run.log"
  echo "ci_first_run: out/CAT.85S was not written as expected" >&2
  exit 1
fi
tail -n 1 "$work/run.log"
echo "first run on a fresh clone: passed"
