#!/bin/bash
# --at auto against the centred framing. First the share of the subject
# inside the window: composites made here with ImageMagick (a patch of
# coloured blocks on a plain gradient, high, low, left and right in a
# 3024x4032 portrait and a 4000x3000 landscape photo) at fill and at twice
# fill, the bundled photos enlarged and pasted on such a background, and the
# bundled photos themselves at fill with their subject marked by hand (the
# astronaut's face, the cat's face, the cup). Then the cost: a single
# --keys run at fill of a 12 MP JPEG, and a batch of 16 of them, each with
# --at auto against without (the median of 11 single runs, of 5 batches).
# Targets: the subject at least 90% inside the window in every case; auto at
# most 1.5x the centred run, alone and in a batch. Exits 1 when one is missed.
# Usage: bench/bench_subject.sh [path/to/tintcrop]   (default build/tintcrop)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/tintcrop}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
calc() { awk "BEGIN { print $1 }"; }
missed=0

# composite NAME WIDTH HEIGHT LEFT TOP SUBJECT_W SUBJECT_H
composite() {
  convert -size "$2x$3" gradient:'#8c96a0-#b4bec8' \
    \( -size "$(($6 / 8))x$(($7 / 8))" xc: -seed 7 +noise Random -scale 800% -crop "$6x$7+0+0" +repage \) \
    -geometry "+$4+$5" -composite -quality 90 "$work/$1.jpg"
}

# The share of the box LEFT TOP W H inside the window of "--at X,Y --zoom Z".
share() {
  awk -v at="$1" -v z="$2" -v l="$3" -v t="$4" -v w="$5" -v h="$6" 'BEGIN {
    split(at, a, ","); hw = 64 / z; hh = 32 / z
    x0 = a[1] - hw > l ? a[1] - hw : l; x1 = a[1] + hw < l + w ? a[1] + hw : l + w
    y0 = a[2] - hh > t ? a[2] - hh : t; y1 = a[2] + hh < t + h ? a[2] + hh : t + h
    s = (x1 > x0 && y1 > y0) ? (x1 - x0) * (y1 - y0) / (w * h) : 0
    printf "%.3f", s }'
}

# framing PICTURE ZOOM [--at auto]: "X,Y Z" from the repeat line.
framing() {
  "$bin" --keys enter --zoom "$2" "${@:3}" "$1" "$work/out.85S" V | sed 's/.*--at \([-0-9,]*\) --zoom \([0-9.]*\).*/\1 \2/'
}

printf '%-26s %-6s %8s %8s\n' "picture" "zoom" "centred" "auto"
case_line() { # NAME FILE LEFT TOP W H ZOOMS...
  local name=$1 file=$2 l=$3 t=$4 w=$5 h=$6
  shift 6
  for zoom in "$@"; do
    local fill z c a
    fill=$(framing "$file" fill | cut -d' ' -f2)
    z=$([ "$zoom" = fill ] && echo fill || calc "$fill * 2")
    read -r c_at c_z <<<"$(framing "$file" "$z")"
    read -r a_at a_z <<<"$(framing "$file" "$z" --at auto)"
    c=$(share "$c_at" "$c_z" "$l" "$t" "$w" "$h")
    a=$(share "$a_at" "$a_z" "$l" "$t" "$w" "$h")
    printf '%-26s %-6s %8s %8s\n' "$name" "$zoom" "$c" "$a"
    if awk -v a="$a" 'BEGIN { exit !(a < 0.9) }'; then missed=1; fi
  done
}

while read -r name w h l t sw sh; do
  composite "$name" "$w" "$h" "$l" "$t" "$sw" "$sh"
  case_line "$name" "$work/$name.jpg" "$l" "$t" "$sw" "$sh" fill 2x
done <<'EOF'
portrait_high 3024 4032 1000 300 900 640
portrait_low 3024 4032 900 3200 1000 640
portrait_left 3024 4032 120 1500 800 600
portrait_right 3024 4032 2000 900 880 600
landscape_high 4000 3000 1500 120 1200 800
landscape_low 4000 3000 1300 2050 1200 800
landscape_left 4000 3000 150 1100 1200 800
landscape_right 4000 3000 2600 1300 1200 800
EOF
# A bundled photo, enlarged, pasted on the same gradient: a real subject.
while read -r name w h l t sample sw; do
  convert -size "$w"x"$h" gradient:'#8c96a0-#b4bec8' \( "$here/samples/$sample" -resize "$sw"x \) \
    -geometry "+$l+$t" -composite -quality 90 "$work/$name.jpg"
  sh=$(convert "$here/samples/$sample" -resize "$sw"x -format %h info:)
  case_line "$name" "$work/$name.jpg" "$l" "$t" "$sw" "$sh" fill 2x
done <<'EOF'
cat_portrait_high 3024 4032 1000 300 chelsea.png 900
cat_portrait_low 3024 4032 200 3000 chelsea.png 900
astronaut_landscape_left 4000 3000 200 1000 astronaut.png 900
astronaut_landscape_right 4000 3000 2900 300 astronaut.png 900
EOF
case_line astronaut.png "$here/samples/astronaut.png" 150 15 155 170 fill
case_line chelsea.png "$here/samples/chelsea.png" 130 45 250 210 fill
case_line coffee.png "$here/samples/coffee.png" 170 15 240 290 fill

# Cost: the landscape composite is a 12 MP JPEG.
photo=$work/landscape_left.jpg
now() { date +%s.%N; }
single() { # median of 11 wall times of one run: a run at fill takes tens of ms
  for _ in $(seq 11); do
    local t0 t1
    t0=$(now)
    "$bin" --keys enter --zoom fill "$@" "$photo" "$work/one.85S" >/dev/null
    t1=$(now)
    calc "$t1 - $t0"
  done | sort -n | sed -n 6p
}
centred_one=$(single)
auto_one=$(single --at auto)
mkdir -p "$work/p16" "$work/b1"
for n in $(seq -w 1 16); do
  convert "$photo" -roll "+$((10#$n * 97))+0" -quality 90 "$work/p16/p$n.jpg"
done
batch() { # median of 5 wall times of the batch
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(now)
    "$bin" --batch "$work/b1" "$@" "$work/p16" >/dev/null
    t1=$(now)
    calc "$t1 - $t0"
  done | sort -n | sed -n 3p
}
centred_batch=$(batch)
auto_batch=$(batch --at auto)
printf '\nsingle run at fill, 12 MP: centred %.3f s, auto %.3f s (%.2fx)\n' \
  "$centred_one" "$auto_one" "$(calc "$auto_one / $centred_one")"
printf 'batch of 16 at fill:       centred %.3f s, auto %.3f s (%.2fx)\n' \
  "$centred_batch" "$auto_batch" "$(calc "$auto_batch / $centred_batch")"
if awk -v a="$auto_one" -v c="$centred_one" -v b="$auto_batch" -v d="$centred_batch" \
  'BEGIN { exit !(a > 1.5 * c || b > 1.5 * d) }'; then missed=1; fi
exit $missed
