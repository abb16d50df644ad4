#!/usr/bin/env bash
# Runs two builds of tintcrop on the same command lines and fails, showing
# where, unless both say and write the same: standard output, standard error
# and exit code of every command, and every file left in the run's folder
# (name, mode, bytes). The lines are refusals and errors of the command line,
# pictures that cannot be read, and real runs without a window (`--keys`) of
# PCX, PNG, JPEG and the other formats, batches, --show and --chart.
#
# Usage: tools/compare_behaviour.sh BASE_BINARY NEW_BINARY
#   e.g. git worktree add ../base 49a7bf3 && cmake -S ../base -B ../base/build -G Ninja &&
#        cmake --build ../base/build --target tintcrop &&
#        tools/compare_behaviour.sh ../base/build/tintcrop build/tintcrop
# Environment: KEEP=1 keeps the work folder and says where it is.
#
# Both run as `tintcrop` from PATH, in the same folder (a fresh copy of the
# same inputs each time), with an empty environment but PATH: no display, so
# a run that wants a window fails the same way in both. No line sends to a
# calculator.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ] || [ ! -x "$1" ] || [ ! -x "$2" ]; then
  echo "usage: tools/compare_behaviour.sh BASE_BINARY NEW_BINARY (both built programs)" >&2
  exit 2
fi
command -v convert >/dev/null || { echo "compare_behaviour: ImageMagick's convert is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tintcrop-compare.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then echo "compare_behaviour: work folder $work"; else trap 'rm -rf "$work"' EXIT; fi
# Each side's program is reached through a wrapper that counts its runs.
for side in base new; do
  mkdir -p "$work/bin-$side"
  program=$(realpath "$([ $side = base ] && echo "$1" || echo "$2")")
  printf '#!/bin/bash\necho >>%q\nexec -a tintcrop %q "$@"\n' "$work/runs-$side" "$program" >"$work/bin-$side/tintcrop"
  chmod +x "$work/bin-$side/tintcrop"
done

# The inputs every case starts from.
in="$work/inputs"
mkdir -p "$in/photos"
cp "$root"/samples/*.pcx "$root"/samples/*.png "$in/"
for f in "$root"/fuzz/corpus/picture/*.*; do cp "$f" "$in/seed-$(basename "$f")"; done
for f in "$root"/fuzz/corpus/pcx/gen-*; do cp "$f" "$in/$(basename "$f").pcx"; done
for f in "$root"/fuzz/corpus/85s/gen-*; do cp "$f" "$in/$(basename "$f").85S"; done
convert "$in/chelsea.png" -quality 90 "$in/chelsea.jpg"
cp "$in/chelsea.jpg" "$in/coffee.png" "$in/rose.pcx" "$in/photos/"
head -c 5000 "$in/chelsea.png" > "$in/cut.png"
printf 'plain text, not a picture\n' > "$in/text.pcx"
: > "$in/empty.png"
mkdir -p "$in/shots"

# One case a line: NAME | COMMAND [;; COMMAND ...], the commands run in
# turn by bash in the same folder.
cases=$(cat <<'EOF'
no-arguments | tintcrop
help | tintcrop --help
help-short | tintcrop -h
version | tintcrop --version ;; tintcrop -V
help-value | tintcrop --help=1 ;; tintcrop --version=2
help-after-dashes | tintcrop -- -h
unknown-option | tintcrop --frobnicate rose.pcx
keys-no-value | tintcrop rose.pcx --keys
keys-bad-name | tintcrop --keys "up frob enter" rose.pcx
keys-bad-count | tintcrop --keys "up*0 enter" rose.pcx ;; tintcrop --keys "up*x enter" rose.pcx
keys-empty | tintcrop --keys "" rose.pcx
question-mark | tintcrop "?" ;; tintcrop rose.pcx "OUT?" "N?"
missing-picture | tintcrop missing ;; tintcrop --keys enter missing.png OUT.85S
zoom-refused | tintcrop --keys enter --zoom 99 rose.pcx ;; tintcrop --keys enter --zoom abc rose.pcx ;; tintcrop --keys enter --zoom 0.01 astronaut.png
zoom-empty | tintcrop --keys enter --zoom= rose.pcx
at-refused | tintcrop --keys enter --at 1 rose.pcx ;; tintcrop --keys enter --at 1,x rose.pcx ;; tintcrop --keys enter --at 99999999999,1 rose.pcx
surround-refused | tintcrop --keys enter --surround grey rose.pcx
grey-refused | tintcrop --brightness 99 rose.pcx ;; tintcrop --contrast 9 rose.pcx ;; tintcrop --gamma 0 rose.pcx ;; tintcrop --lcd-gamma x rose.pcx
dither-refused | tintcrop --dither fancy rose.pcx ;; tintcrop --tone grey rose.pcx ;; tintcrop --look plain rose.pcx
flag-with-value | tintcrop --auto-levels=1 rose.pcx ;; tintcrop --no-clobber=yes rose.pcx
batch-only | tintcrop --jobs 3 rose.pcx ;; tintcrop --names as-is rose.pcx ;; tintcrop --contact-sheet s.png rose.pcx
batch-refused | tintcrop --batch out --jobs 0 rose.pcx ;; tintcrop --batch out --names odd rose.pcx ;; tintcrop --batch out --screenshots shots rose.pcx ;; tintcrop --batch out ;; tintcrop --batch out --keys enter rose.pcx
show-refused | tintcrop --show gen-good-ABCDEFGH.85S --at 1,1 ;; tintcrop --show gen-good-ABCDEFGH.85S --dither bayer ;; tintcrop --show gen-good-ABCDEFGH.85S --jobs 2 ;; tintcrop --show gen-good-ABCDEFGH.85S --send silverlink
chart-refused | tintcrop --chart C.85S --dither bayer ;; tintcrop --chart C.85S --zoom 2 ;; tintcrop --chart C.85S --send silverlink
send-refused | tintcrop --send bogus rose.pcx ;; tintcrop --send graylink:9 rose.pcx ;; tintcrop --send-wait 5 rose.pcx ;; tintcrop --calc ti99 rose.pcx ;; tintcrop --send silverlink --send-wait x rose.pcx
no-display | tintcrop rose.pcx ;; tintcrop --show gen-good-ABCDEFGH.85S
unreadable-pictures | for f in cut.png text.pcx empty.png gen-header-only.pcx gen-no-palette.pcx gen-short-12.pcx gen-too-large-256x256.pcx gen-truncated-data.pcx gen-truncated-in-run.pcx seed-png-claims-100000x100000.png seed-jxl-codestream.jxl; do tintcrop --keys enter "$f" OUT.85S; echo "exit $?"; done
unwritable-output | tintcrop --keys enter rose.pcx nodir/OUT.85S ;; tintcrop --keys enter --preview nodir/p.png rose.pcx OUT.85S ;; tintcrop --keys enter --screenshots nodir rose.pcx OUT2.85S
same-file-twice | tintcrop --keys enter --preview OUT.85S rose.pcx OUT.85S ;; tintcrop --keys enter rose.pcx rose.pcx
bad-85s | for f in gen-header-length-off gen-name-length-9 gen-no-data gen-prefix-007e gen-real-number gen-short-string gen-two-variables; do tintcrop --show "$f.85S" --preview "$f.png"; echo "exit $?"; done ;; tintcrop --show rose.pcx --preview p.png
pcx-runs | tintcrop --keys enter rose.pcx ;; tintcrop --keys "pageup*8 alt+left*3 b enter" rose.pcx ROSE2.85S rose ;; tintcrop --keys enter --at 45,23 --zoom 1.08401 --surround bright rose.pcx ROSE3 rose3 ;; tintcrop --keys esc logo.pcx LOGO.85S
pcx-grey-view | tintcrop --keys "g d d t a l [ - 9 7 f1 . enter" --preview logo-preview.png --screenshots shots logo.pcx LOGO.85S logo
pcx-other-files | tintcrop --keys enter chelsea.pcx CAT.85i ;; tintcrop --keys enter chelsea.pcx CAT.86S ;; tintcrop --keys enter chelsea.pcx CAT.86i ;; tintcrop --keys enter --calc ti86 chelsea.pcx CATS
png-runs | tintcrop --keys enter --at 250,130 --zoom 0.42 --tone lcd --preview cat-preview.png --screenshots shots chelsea.png CAT.85S cat ;; tintcrop --keys "shift+f enter" --dither atkinson astronaut.png ASTRO.85S ;; tintcrop --keys "f enter" --dither bayer --auto-levels --look lcd coffee.png COFFEE.85S
jpeg-runs | tintcrop --keys enter --zoom fit chelsea.jpg CATJ.85S ;; tintcrop --keys "pagedown*20 enter" --dither floyd-steinberg --brightness 5 --contrast 1.3 --gamma 0.8 chelsea.jpg CATJ2.85S
seed-runs | n=0; for f in seed-*.*; do n=$((n + 1)); tintcrop --keys enter --zoom fill "$f" "S$n.85S" x; echo "exit $?"; done
no-clobber | tintcrop --keys enter rose.pcx ROSE.85S ;; tintcrop --keys enter --no-clobber rose.pcx ROSE.85S ;; tintcrop --keys enter rose.pcx ROSE.85S
batch-runs | mkdir out out2 out3 out4 prev && tintcrop --batch out4 photos rose.pcx logo.pcx chelsea.pcx ;; tintcrop --batch out --jobs 1 --preview prev --contact-sheet sheet.png rose.pcx chelsea.png chelsea.jpg logo.pcx cut.png ;; tintcrop --batch out2 --jobs 2 --names as-is photos ;; tintcrop --batch out2 --jobs 2 --no-clobber photos ;; tintcrop --batch out3 --calc ti86 --look lcd --contact-sheet sheet3.png --at 10,10 --zoom 2 photos seed-png-rgba.png
show-runs | tintcrop --keys enter ROSE.85S ;; tintcrop --keys enter rose.pcx ROSE.85S ;; tintcrop --keys enter --show ROSE.85S --screenshots shots ;; tintcrop --show ROSE.85S --preview show.png --look lcd ;; for f in gen-good-*.85S; do tintcrop --show "$f" --preview "$f.png"; echo "exit $?"; done
chart-runs | tintcrop --chart CHART.85S ;; tintcrop --chart CHART2.85S --lcd-gamma 2 ;; tintcrop --chart CHART.86S --calc ti86 ;; tintcrop --chart CHART.85S --no-clobber
EOF
)

# Runs one side of a case: the outputs go to $work/SIDE/NAME.
run_case() {
  local side=$1 name=$2 commands=$3 dir="$work/run" out="$work/$1/$2" i=0 command
  rm -rf "$dir" && mkdir -p "$dir" "$out" && cp -r "$in/." "$dir/"
  while [ -n "$commands" ]; do
    command=${commands%%" ;; "*}
    [ "$command" = "$commands" ] && commands="" || commands=${commands#*" ;; "}
    (cd "$dir" && timeout 120 env -i PATH="$work/bin-$side:/usr/bin:/bin" HOME="$dir" bash -c "$command") \
      >"$out/$i.stdout" 2>"$out/$i.stderr"
    echo $? >"$out/$i.exit"
    i=$((i + 1))
  done
  (cd "$dir" && find . -type f -printf '%P mode %m, %s bytes\n' | LC_ALL=C sort &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) >"$out/files"
}

count=0 differ=0
while IFS='|' read -r name commands; do
  name=$(echo "$name" | xargs)
  commands=${commands# }
  for side in base new; do run_case "$side" "$name" "$commands"; done
  count=$((count + 1))
  if ! diff -r "$work/base/$name" "$work/new/$name" >"$work/diff" 2>&1; then
    differ=$((differ + 1))
    echo "DIFFERS: $name ($commands)"
    head -40 "$work/diff" | sed 's/^/    /'
  fi
done <<<"$cases"

runs=$(wc -l <"$work/runs-new")
if [ "$differ" -eq 0 ] && [ "$runs" -eq "$(wc -l <"$work/runs-base")" ]; then
  echo "compare_behaviour: the same in all $count cases ($runs runs): output, exit codes and files"
  exit 0
fi
echo "compare_behaviour: $differ of $count cases differ"
exit 1
