#!/bin/bash
# CPU time of converting photos against djpeg and libvips on the same files:
#   a batch (--jobs 1) of 16 JPEGs of 4000x3000 against `djpeg -scale 1/8`
#   of each (target: at most 1.15x);
#   a single `--keys enter` run at fill of 12 MP and 48 MP JPEGs, landscape
#   (4000x3000, 8000x6000) and portrait (3024x4032, 6048x8064, and a phone's
#   4032x3024 stored turned by its EXIF orientation), against `vips
#   thumbnail FILE 128` of the same file, side by side (target: at most
#   0.5x), with `djpeg -scale 1/8` of it for scale and the run's peak
#   resident memory;
#   the peak resident memory of a 12000x9000 JPEG through --keys enter and
#   through the window's view with the grey view shown and zoomed in (the
#   headless view a key script drives; target: at most 200 MB each).
# The photos are made here from the samples with ImageMagick and libvips. Prints the
# figures; exits 1 when a target is missed.
# Usage: bench/bench_capture_cpu.sh [path/to/tintcrop]   (default build/tintcrop)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/tintcrop}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$here/bench/phone_photos.sh"
mkdir -p "$work/b"
make_phone_photos "$here" "$work/p"
# ImageMagick's pixel cache limits stop short of this one: libvips makes it.
vips resize "$work/p/p01.jpg" "$work/huge.jpg[Q=90]" 3

# user + system seconds of a command, and its peak resident kB
cpu() { /usr/bin/time -f '%U %S %M' -o "$work/t" "$@" >/dev/null 2>&1; awk '{ print $1 + $2, $3 }' "$work/t"; }
calc() { awk "BEGIN { print $1 }"; }
fail=0

read -r batch _ < <(cpu "$bin" --batch "$work/b" --jobs 1 "$work/p")
djpeg_all() { for f in "$work"/p/*.jpg; do djpeg -scale 1/8 -outfile /dev/null "$f"; done; }
export -f djpeg_all
export work
read -r dj8 _ < <(cpu bash -c djpeg_all)
ratio=$(calc "$batch / $dj8")
printf 'batch of 16 at 4000x3000: %.2f s CPU; djpeg -scale 1/8: %.2f s; ratio %.2f (target 1.15)\n' \
  "$batch" "$dj8" "$ratio"
awk "BEGIN { exit !($ratio > 1.15) }" && fail=1

# user + system seconds to the millisecond (bash's time; /usr/bin/time
# gives hundredths, too coarse for a 40 ms run)
cpu_ms() { local TIMEFORMAT='%3U %3S' t; t=$({ time "$@" >/dev/null 2>&1; } 2>&1); awk '{ print $1 + $2 }' <<<"$t"; }
# The median of nine runs of each, taken in turn.
median9() { sort -n | awk '{ v[NR] = $1 } END { print v[5] }'; }
single() { # file
  local runs=() thumbs=() djpegs=() kb=0 run t d
  read -r _ kb < <(cpu "$bin" --keys enter "$1" "$work/one.85S")
  for i in 1 2 3 4 5 6 7 8 9; do
    runs+=("$(cpu_ms "$bin" --keys enter "$1" "$work/one.85S")")
    thumbs+=("$(cpu_ms vips thumbnail "$1" "$work/thumb.jpg" 128)")
    djpegs+=("$(cpu_ms djpeg -scale 1/8 -outfile /dev/null "$1")")
  done
  run=$(printf '%s\n' "${runs[@]}" | median9)
  t=$(printf '%s\n' "${thumbs[@]}" | median9)
  d=$(printf '%s\n' "${djpegs[@]}" | median9)
  local r
  r=$(calc "$run / $t")
  printf '%s at fill: single run %.3f s CPU, %d MB peak; vips thumbnail 128: %.3f s; djpeg -scale 1/8: %.3f s (%.2f); ratio %.2f (target 0.5)\n' \
    "$(basename "$1")" "$run" "$((kb / 1024))" "$t" "$d" "$(calc "$d / $t")" "$r"
  awk "BEGIN { exit !($r > 0.5) }" && fail=1
  return 0
}
# Portrait as stored, and as a phone stores it: landscape with EXIF
# orientation 6 (turned a quarter clockwise to stand upright).
convert "$here/samples/coffee.png" -resize '3024x4032!' -attenuate 0.3 +noise Gaussian -quality 90 "$work/tall.jpg"
convert "$work/p/p01.jpg" -resize '4032x3024!' "$work/turned.png"
/usr/bin/python3 -c '
import sys
from PIL import Image
e = Image.Exif()
e[0x0112] = 6
Image.open(sys.argv[1]).save(sys.argv[2], quality=90, exif=e.tobytes())' "$work/turned.png" "$work/turned.jpg"
vips resize "$work/p/p01.jpg" "$work/p48.jpg[Q=90]" 2
vips resize "$work/tall.jpg" "$work/tall48.jpg[Q=90]" 2
single "$work/p/p01.jpg"
single "$work/tall.jpg"
single "$work/turned.jpg"
single "$work/p48.jpg"
single "$work/tall48.jpg"

peak() { # what, key script
  local s kb
  read -r s kb < <(cpu "$bin" --keys "$2" "$work/huge.jpg" "$work/one.85S")
  printf '12000x9000 %s: %.2f s CPU, %d MB peak (target 200)\n' "$1" "$s" "$((kb / 1024))"
  [ "$kb" -gt $((200 * 1024)) ] && fail=1
  return 0
}
peak "--keys enter" "enter"
peak "window, grey view zoomed in" "g pageup*150 pagedown*40 enter"

# The live grey view of a 12 MP photo: CPU per arrow key pass, from 400
# passes moving the framing against none, at fill and zoomed in (decodes
# at 1/8 and at 8/8 kept); target: about 16 ms at most.
per_key() { # what, options
  local moved still
  read -r moved _ < <(cpu "$bin" --keys "g right*400 enter" $2 "$work/p/p01.jpg" "$work/one.85S")
  read -r still _ < <(cpu "$bin" --keys "g .*400 enter" $2 "$work/p/p01.jpg" "$work/one.85S")
  printf 'grey view of 4000x3000, %s: %.2f ms CPU per arrow key pass (target 16)\n' "$1" \
    "$(calc "($moved - $still) * 1000 / 400")"
}
per_key "at fill" ""
per_key "at zoom 0.5" "--zoom 0.5"
exit $fail
