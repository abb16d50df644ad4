#!/usr/bin/env bash
# Runs the real program (plain build) under valgrind on every way a run can
# end and fails when any run leaks (definite or indirect), makes a memory
# error, ends with the wrong exit code or still holds a file it opened
# (input, output, temporaries) when it exits.
#
# Usage: tools/check_leaks.sh [BUILD_DIR]     (default: build)
# Environment: SIGNAL_DELAY seconds before SIGTERM in the signal case
# (default 3; valgrind starts slowly).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) || { echo "check_leaks: no build folder ${1:-$root/build}"; exit 2; }
bin="$build/tintcrop"
[ -x "$bin" ] || { echo "check_leaks: no program at $bin (build it first)"; exit 2; }
command -v valgrind >/dev/null || { echo "check_leaks: valgrind is not installed"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tintcrop-leaks.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$root/fuzz/corpus/pcx/gen-valid-70x46" "$work/pic.pcx"
cp "$root/fuzz/corpus/pcx/gen-too-large-256x256" "$work/big.pcx"
printf 'plain text, not a picture\n' > "$work/text.pcx"
# The other formats: exact colours, a photograph for the quantizer, one to
# reduce, one over the limits and one cut short.
seeds="$root/fuzz/corpus/picture"
cp "$seeds/png-rgba.png" "$work/in-pic.png"
cp "$seeds/jpeg-orientation-6.jpg" "$work/in-photo.jpg"
cp "$seeds/png-wide-4100x2.png" "$work/in-wide.png"
cp "$seeds/png-claims-100000x100000.png" "$work/in-bomb.png"
head -c 300 "$seeds/gif-palette.gif" > "$work/in-cut.gif"
# A calculator file to send, made by the program itself, and one damaged.
(cd "$work" && "$bin" --keys enter pic.pcx in-send.85i >/dev/null 2>&1)
head -c 500 "$work/in-send.85i" > "$work/in-cut.85i"

valgrind_opts=(--quiet --leak-check=full --errors-for-leak-kinds=definite,indirect
               --show-leak-kinds=definite,indirect --error-exitcode=99 --track-fds=yes
               --log-fd=2)
# Keeps SIGXFSZ ignored across exec, so an over-limit write fails with EFBIG
# instead of killing the program.
ignore_xfsz=(bash -c 'trap "" XFSZ; exec "$@"' ignore-xfsz)

failures=0
cases=0

# check NAME LOG RC EXPECTED_CODES...
check() {
  local name=$1 log=$2 rc=$3
  shift 3
  local ok=0 code problems=()
  for code in "$@"; do [ "$rc" = "$code" ] && ok=1; done
  [ $ok = 1 ] || problems+=("exit code $rc, expected one of: $*")
  grep -q 'definitely lost\|indirectly lost' "$log" && problems+=("memory leaked")
  [ "$rc" = 99 ] && problems+=("valgrind reported errors")
  grep -q '^==[0-9]*== \(Invalid\|Conditional\|Use of uninit\|Mismatched\|Syscall param\)' "$log" &&
    problems+=("memory error")
  # Descriptors the run opened itself (not inherited) and still holds at exit.
  local fds
  fds=$(awk '/Open (file )?descriptor [0-9]+:/ { held = $0; next }
             held != "" { if ($0 !~ /inherited from parent/) print held; held = "" }
             END { if (held != "") print held }' "$log" | grep -v 'descriptor [012]:' || true)
  [ -n "$fds" ] && problems+=("descriptors still open at exit: $(echo "$fds" | sed 's/^==[0-9]*== *//' | tr '\n' ';')")
  cases=$((cases + 1))
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok    $name (exit $rc)"
  else
    failures=$((failures + 1))
    echo "FAIL  $name: $(IFS=';'; echo "${problems[*]}")"
    sed 's/^/      | /' "$log" | head -60
  fi
}

# run_case NAME "EXPECTED CODES" [PREFIX... ::] ARGS...
run_case() {
  local name=$1 codes=$2
  shift 2
  local prefix=()
  if [[ " $* " == *" :: "* ]]; then
    while [ "$1" != "::" ]; do prefix+=("$1"); shift; done
    shift
  fi
  local log="$work/$name.log"
  # Through a pipe, so a file-size limit in the prefix cannot cut the report.
  (cd "$work" && "${prefix[@]}" valgrind "${valgrind_opts[@]}" "$bin" "$@" 2>&1 | cat >"$log"
   exit "${PIPESTATUS[0]}")
  local rc=$?
  check "$name" "$log" $rc $codes
  # Only a completed run may leave its output; no run may leave temporaries.
  local left
  left=$(cd "$work" && find . -mindepth 1 ! -name pic.pcx ! -name big.pcx ! -name text.pcx \
           ! -name 'in-*' ! -name '*.log' ! -name OUT.85S -print)
  [ "$rc" = 0 ] || left+=$(cd "$work" && find . -name OUT.85S -print)
  if [ -n "$left" ]; then
    failures=$((failures + 1))
    echo "FAIL  $name: left behind: $(echo $left)"
  fi
  rm -rf "$work"/*.85S "$work"/.*.85S* 2>/dev/null
}

run_case usage-no-args 255
run_case usage-question 255 '/?'
run_case missing-file 1 --keys enter missing.pcx OUT
run_case not-a-pcx 1 --keys enter text.pcx OUT
run_case too-large 1 --keys enter big.pcx OUT
run_case escape 2 --keys esc pic.pcx OUT
run_case output-cannot-open 4 --keys enter pic.pcx no/such/dir/OUT
run_case write-fails-after-open "0 4" prlimit --fsize=2000 -- "${ignore_xfsz[@]}" :: --keys enter pic.pcx OUT
run_case completion 0 --keys enter pic.pcx OUT
run_case picture-completion 0 --keys enter in-pic.png OUT
run_case picture-photo 2 --keys esc in-photo.jpg OUT
run_case picture-reduced 2 --keys esc in-wide.png OUT
run_case picture-too-large 1 --keys enter in-bomb.png OUT
run_case picture-unreadable 1 --keys enter in-cut.gif OUT
# The program ignores SIGXFSZ itself: a file size limit is a write failure.
run_case size-limit-kept-default 4 prlimit --fsize=2000 -- :: --keys enter pic.pcx OUT
run_case outputs-clash 255 --keys enter --preview OUT.85S pic.pcx OUT
run_case empty-name 255 --keys enter pic.pcx OUT ""
run_case show-not-85s 1 --show text.pcx
run_case send-bad-cable 255 --send serial in-send.85i
run_case send-damaged 1 --send tilem in-cut.85i
run_case send-no-emulator 9 --send tilem in-send.85i
run_case send-no-cable 9 --send silverlink in-send.85i

# A signal during the view ends the run as Esc does.
log="$work/signal.log"
(cd "$work" && exec valgrind "${valgrind_opts[@]}" "$bin" --keys 'left*100000000' pic.pcx OUT \
   >"$log" 2>&1) &
pid=$!
sleep "${SIGNAL_DELAY:-3}"
kill -TERM "$pid" 2>/dev/null
wait "$pid"
check signal "$log" $? 2

echo "check_leaks: $((cases - failures)) of $cases runs clean"
[ $failures -eq 0 ]
