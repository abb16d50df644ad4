#!/bin/bash
# What the photo's default (the LCD tone with the searching dither) costs
# beside `--tone lcd --dither floyd-steinberg`, CPU time (user + system) of
# the real program, the least of three tries each:
#   the window's CPU per arrow key in the live grey view on a 4000x3000
#     JPEG: `--keys "g right*120 enter"` less `--keys "g enter"`, over 120
#     (every frame of a held key pans and captures again); target: at most
#     16 ms with the search;
#   a single `--keys enter` run of that photo; target: at most 1.25x;
#   a batch (--jobs 1) of 16 such photos; target: at most 1.25x.
# The photos are made here from the samples with ImageMagick. Prints the
# figures; exits 1 when a target is missed.
# Usage: bench/bench_tone.sh [path/to/tintcrop]   (default build/tintcrop)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/tintcrop}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/bench/phone_photos.sh"
mkdir -p "$work/b"
make_phone_photos "$here" "$work/p"
photo=$work/p/p01.jpg

# user + system seconds of a command (to the millisecond), the least of three
cpu() {
  local best=
  for _ in 1 2 3; do
    { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null 2>&1; } 2>"$work/t"
    local t
    t=$(awk '{ print $1 + $2 }' "$work/t")
    best=$(awk -v a="$t" -v b="${best:-$t}" 'BEGIN { print (a < b ? a : b) }')
  done
  echo "$best"
}
calc() { awk "BEGIN { print $1 }"; }
fail=0
fs=(--tone lcd --dither floyd-steinberg)
search=(--tone lcd --dither search)

keys=120
for name in fs search; do
  declare -n opts=$name
  base=$(cpu "$bin" "${opts[@]}" --keys "g enter" "$photo" "$work/k.85S")
  held=$(cpu "$bin" "${opts[@]}" --keys "g right*$keys enter" "$photo" "$work/k.85S")
  declare "key_$name=$(calc "($held - $base) / $keys * 1000")"
  declare "single_$name=$(cpu "$bin" "${opts[@]}" --keys enter "$photo" "$work/one.85S")"
  rm -rf "$work/b" && mkdir "$work/b"
  declare "batch_$name=$(cpu "$bin" "${opts[@]}" --batch "$work/b" --jobs 1 "$work/p")"
done
printf 'grey view, CPU per arrow key: floyd-steinberg %.2f ms, search %.2f ms (target 16)\n' "$key_fs" "$key_search"
awk "BEGIN { exit !($key_search > 16) }" && fail=1
r=$(calc "$single_search / $single_fs")
printf 'single run: floyd-steinberg %.3f s, search %.3f s CPU; ratio %.3f (target 1.25)\n' "$single_fs" "$single_search" "$r"
awk "BEGIN { exit !($r > 1.25) }" && fail=1
r=$(calc "$batch_search / $batch_fs")
printf 'batch of 16: floyd-steinberg %.3f s, search %.3f s CPU; ratio %.3f (target 1.25)\n' "$batch_fs" "$batch_search" "$r"
awk "BEGIN { exit !($r > 1.25) }" && fail=1
exit $fail
