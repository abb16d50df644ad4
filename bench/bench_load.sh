#!/bin/sh
# Whole runs that load a photograph (`tintcrop --keys enter IN OUT`) side by
# side with libvips reducing the same file to fit 2048 x 1024
# (`vips thumbnail`, shrink-on-load, no colours chosen), for JPEGs of
# 4000 x 3000, 8000 x 6000 and 12000 x 9000 and HEIC, AVIF and TIFF copies
# of a phone-sized one. Each figure is the median of RUNS runs: wall time,
# CPU time (user + system) and peak resident size from /usr/bin/time.
#
# Targets: JPEG runs at most 1.0x vips thumbnail's wall time; CPU time at
# most 1.5x the wall time (no spinning threads); the 12000 x 9000 JPEG
# within 200 MB resident.
#
# Usage: bench/bench_load.sh [BUILD_DIR]   (default build; RUNS=9 by default)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
tintcrop=$build/tintcrop
runs=${RUNS:-9}
for tool in convert vips heif-enc /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench_load: needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Photographs: a bundled sample enlarged with noise, so that the entropy
# coded data is as dense as a camera's.
photo() { # WIDTH HEIGHT OUT
  vips resize "$here/samples/coffee.png" big.v "$(python3 -c "print($1/600)")" \
    --vscale "$(python3 -c "print($2/400)")"
  vips gaussnoise noise.v "$1" "$2" --sigma 12 --mean 0
  vips add big.v noise.v sum.v
  vips cast sum.v "$3" uchar
  rm -f big.v noise.v sum.v
}
photo 4000 3000 p4000.v && vips copy p4000.v "p4000x3000.jpg[Q=90]"
photo 8000 6000 p8000.v && vips copy p8000.v "p8000x6000.jpg[Q=90]"
photo 12000 9000 p12000.v && vips copy p12000.v "p12000x9000.jpg[Q=90]"
rm -f p8000.v p12000.v
photo 4032 3024 phone.v && vips copy phone.v phone.png && rm -f phone.v p4000.v
heif-enc -q 80 -o phone.heic phone.png >/dev/null
heif-enc -A -q 80 -o phone.avif phone.png >/dev/null
convert phone.png -compress lzw phone.tif

# NAME COMMAND...: median wall, median CPU, largest peak.
measure() {
  name=$1
  shift
  : >times
  i=0
  while [ "$i" -lt "$runs" ]; do
    rm -f OUT.85S out.png
    /usr/bin/time -f "%e %U %S %M" -a -o times "$@" >/dev/null 2>&1 || true
    i=$((i + 1))
  done
  python3 - "$name" times <<'PY'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[2]) if l.strip() and l[0].isdigit()]
wall = statistics.median(r[0] for r in rows)
cpu = statistics.median(r[1] + r[2] for r in rows)
peak = max(r[3] for r in rows) / 1024
print(f"{sys.argv[1]:<28} wall {wall:6.3f} s  cpu {cpu:6.3f} s  peak {peak:6.1f} MB")
open("last", "w").write(f"{wall}\n")
PY
}

echo "$runs runs each, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
for f in p4000x3000.jpg p8000x6000.jpg p12000x9000.jpg; do
  measure "tintcrop $f" "$tintcrop" --keys enter "$f" OUT
  ours=$(cat last)
  measure "vips thumbnail $f" vips thumbnail "$f" out.png 2048 --height 1024 --size down
  theirs=$(cat last)
  python3 -c "print(f'  ratio {$ours / $theirs:.2f}x')"
done
for f in phone.heic phone.avif phone.tif phone.png; do
  measure "tintcrop $f" "$tintcrop" --keys enter "$f" OUT
  measure "vips thumbnail $f" vips thumbnail "$f" out.png 2048 --height 1024 --size down
done
