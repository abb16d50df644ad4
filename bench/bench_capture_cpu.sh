#!/bin/bash
# CPU time of converting photos against djpeg decoding the same files:
#   a batch (--jobs 1) of 16 JPEGs of 4000x3000 against `djpeg -scale 1/8`
#   of each (target: at most 1.25x);
#   a single `--keys enter` run of a 4000x3000 and a 12000x9000 JPEG against
#   djpeg at the DCT scale the run decodes at, 8/8 and 3/8 (target: at most
#   1.3x), with the run's peak resident memory (target: at most 200 MB).
# The photos are made here from the samples with ImageMagick and libvips. Prints the
# figures; exits 1 when a target is missed.
# Usage: bench/bench_capture_cpu.sh [path/to/tintcrop]   (default build/tintcrop)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/tintcrop}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

samples=(chelsea.png coffee.png astronaut.png)
mkdir -p "$work/p" "$work/b"
for n in $(seq -w 1 16); do
  convert "$here/samples/${samples[$((10#$n % 3))]}" -rotate $((10#$n * 7)) -resize '4000x3000!' \
    -attenuate 0.3 +noise Gaussian -quality 90 "$work/p/p$n.jpg"
done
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
printf 'batch of 16 at 4000x3000: %.2f s CPU; djpeg -scale 1/8: %.2f s; ratio %.2f (target 1.25)\n' \
  "$batch" "$dj8" "$ratio"
awk "BEGIN { exit !($ratio > 1.25) }" && fail=1

single() { # file scale
  local run kb dj
  read -r run kb < <(cpu "$bin" --keys enter "$1" "$work/one.85S")
  read -r dj _ < <(cpu djpeg -scale "$2" -outfile /dev/null "$1")
  local r
  r=$(calc "$run / $dj")
  printf '%s: single run %.2f s CPU, %d MB peak; djpeg -scale %s: %.2f s; ratio %.2f (target 1.3)\n' \
    "$(basename "$1")" "$run" "$((kb / 1024))" "$2" "$dj" "$r"
  awk "BEGIN { exit !($r > 1.3) }" && fail=1
  [ "$kb" -gt $((200 * 1024)) ] && fail=1
  return 0
}
single "$work/p/p01.jpg" 8/8
single "$work/huge.jpg" 3/8
exit $fail
