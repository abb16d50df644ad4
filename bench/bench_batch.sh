#!/bin/bash
# --batch against a shell loop of single runs, on 16 photos of 4000x3000
# (JPEG, made here from the samples with ImageMagick): the wall time of each
# and whether every .85S is the same, then the peak memory of a batch of 32
# against one of 16, as the largest process (/usr/bin/time -v) and as the
# sum over the batch and its workers at any moment (sampled from /proc).
# Then the same batch with --preview and --contact-sheet, and a rerun of the
# finished batch with --no-clobber (every picture kept, none converted).
# Targets: batch at most 0.5x the loop, the 32's peaks within 20% of the
# 16's, previews and sheet at most 1.15x the batch, the rerun at most 0.1x.
# The bytes are compared but not a target: a batch decodes each JPEG at the
# DCT scale its framing needs, the window at the photo's full size. Exits 1
# when a target is missed.
# Usage: bench/bench_batch.sh [path/to/tintcrop]   (default build/tintcrop)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/tintcrop}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/p16" "$work/p32"
samples=(chelsea.png coffee.png astronaut.png)
for n in $(seq -w 1 32); do
  src=$here/samples/${samples[$((10#$n % 3))]}
  # Each its own picture: turned and tinted by its number.
  convert "$src" -rotate $((10#$n * 7)) -modulate 100,$((70 + 10#$n)),100 -resize '4000x3000!' \
    -quality 90 "$work/p32/p$n.jpg"
  [ "$((10#$n))" -le 16 ] && cp "$work/p32/p$n.jpg" "$work/p16/"
done

now() { date +%s.%N; }

page_kb=$(($(getconf PAGESIZE) / 1024))
# The largest sum of resident memory of a process and all its descendants
# while it runs, from /proc (field 4 of stat is the parent, 24 the pages).
peak_sum_kb() {
  local pid=$1 peak=0 sum
  while kill -0 "$pid" 2>/dev/null; do
    sum=$(cat /proc/[0-9]*/stat 2>/dev/null | awk -v root="$pid" -v page="$page_kb" '
      { parent[$1] = $4; rss[$1] = $24 * page }
      END { for (p in parent) { q = p; while (q in parent && q != root) q = parent[q]
                                if (q == root) s += rss[p] }
            print s + 0 }')
    [ "$sum" -gt "$peak" ] && peak=$sum
    sleep 0.02
  done
  echo "$peak"
}
calc() { awk "BEGIN { print $1 }"; }

mkdir -p "$work/loop" "$work/b16"
t0=$(now)
for picture in "$work"/p16/*.jpg; do
  "$bin" --keys enter --zoom fill "$picture" "$work/loop/" >/dev/null
done
t1=$(now)
"$bin" --batch "$work/b16" "$work/p16" >/dev/null
t2=$(now)
loop=$(calc "$t1 - $t0")
batch=$(calc "$t2 - $t1")
ratio=$(calc "$batch / $loop")
same=yes
for f in "$work"/loop/*.85S; do cmp -s "$f" "$work/b16/$(basename "$f")" || same=no; done
printf 'cores %s; 16 photos 4000x3000: loop %.2f s, batch %.2f s, ratio %.2f; bytes identical: %s\n' \
  "$(nproc)" "$loop" "$batch" "$ratio" "$same"

# The best of three runs each, as the machine may be shared.
best_of_three() { # command... -> seconds
  local best=999 t0 t1
  for _ in 1 2 3; do
    rm -rf "$work/bx" "$work/px" "$work/sheet.png"
    mkdir -p "$work/bx" "$work/px"
    t0=$(now)
    "$@" >/dev/null
    t1=$(now)
    best=$(calc "($t1 - $t0) < $best ? $t1 - $t0 : $best")
  done
  echo "$best"
}
plain=$(best_of_three "$bin" --batch "$work/bx" "$work/p16")
seen_s=$(best_of_three "$bin" --batch "$work/bx" --preview "$work/px" --contact-sheet "$work/sheet.png" "$work/p16")
t4=$(now)
"$bin" --batch "$work/b16" --no-clobber "$work/p16" >/dev/null
t5=$(now)
seen=$(calc "$seen_s / $plain")
rerun=$(calc "($t5 - $t4) / $plain")
printf 'best of 3: batch %.2f s, with --preview and --contact-sheet %.2f s (%.2fx); rerun with --no-clobber %.3f s (%.3fx)\n' \
  "$plain" "$seen_s" "$seen" "$(calc "$t5 - $t4")" "$rerun"

measure() { # folder of photos -> "largest-process-kB sum-kB"
  local out=$work/m$RANDOM
  mkdir -p "$out"
  /usr/bin/time -v -o "$work/time.txt" "$bin" --batch "$out" "$1" >/dev/null &
  local sum
  sum=$(peak_sum_kb $!)
  wait $!
  echo "$(awk -F: '/Maximum resident/ {print $2 + 0}' "$work/time.txt") $sum"
}
read -r max16 sum16 < <(measure "$work/p16")
read -r max32 sum32 < <(measure "$work/p32")
printf 'peak memory, largest process: 16 photos %d kB, 32 photos %d kB (%.2fx)\n' "$max16" "$max32" \
  "$(calc "$max32 / $max16")"
printf 'peak memory, batch and workers summed: 16 photos %d kB, 32 photos %d kB (%.2fx)\n' "$sum16" "$sum32" \
  "$(calc "$sum32 / $sum16")"

ok=1
[ "$(calc "$ratio <= 0.5")" = 1 ] || ok=0
[ "$(calc "$seen <= 1.15")" = 1 ] || ok=0
[ "$(calc "$rerun <= 0.1")" = 1 ] || ok=0
[ "$(calc "$max32 <= 1.2 * $max16")" = 1 ] || ok=0
[ "$(calc "$sum32 <= 1.2 * $sum16")" = 1 ] || ok=0
[ "$ok" = 1 ] && echo "targets met" || { echo "a target was missed"; exit 1; }
