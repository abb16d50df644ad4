#!/usr/bin/env bash
# Measures how fast each fuzzer runs as its corpus grows: one worker per
# target side by side (so one core each) for SECONDS, with the sanitizer
# options CI uses, every log line stamped with the time. Prints the inputs a
# second over the first minute and over the last few minutes of each run, the
# executions in all and the corpus grown. The repository's corpus is copied,
# never changed; with KEEP=FOLDER the grown corpora are left in
# FOLDER/<target> (to minimize into fuzz/corpus/ with -merge=1).
#
# Usage: tools/fuzz_pace.sh [SECONDS]      (default 1800)
# Environment: FUZZ_TARGETS (default "pcx run 85s picture"), BUILD_DIR
# (default build-fuzz, built by tools/ci_fuzz.sh's settings when missing),
# KEEP, TAIL_SECONDS (default 180: the window of the last rate), BINARIES
# (a folder of fuzz_<target> programs built before, run instead of building:
# to measure one build while the tree changes).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${1:-1800}
targets=${FUZZ_TARGETS:-pcx run 85s picture}
tail_seconds=${TAIL_SECONDS:-180}

if [ -n "${BINARIES:-}" ]; then
  binaries=$BINARIES
else
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINTCROP_FUZZ=ON -DTINTCROP_WERROR=ON \
    -DTINTCROP_TESTS=OFF -DTINTCROP_BENCH=OFF >/dev/null
  cmake --build "$build" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done) >/dev/null
  binaries=$build/fuzz
fi

work=${KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/tintcrop-pace.XXXXXX")}
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# Each line of the fuzzer's log with the seconds since the start in front.
stamp() {
  python3 -u -c '
import sys, time
start = time.monotonic()
for line in sys.stdin:
    sys.stdout.write("%.1f %s" % (time.monotonic() - start, line))
'
}

for target in $targets; do
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts" "$work/$target/tmp"
  find "$root/fuzz/corpus/$target" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$work/$target/corpus/" \;
  (
    TMPDIR="$work/$target/tmp" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=64 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$binaries/fuzz_$target" "$work/$target/corpus" -max_total_time="$seconds" -print_final_stats=1 \
      -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=1024 -artifact_prefix="$work/$target/artifacts/" 2>&1 |
      stamp >"$work/$target/log"
  ) &
done
wait

status=0
for target in $targets; do
  log="$work/$target/log"
  # "#N" lines carry the executions so far; the final stats the total.
  python3 - "$log" "$target" "$tail_seconds" <<'EOF' || status=1
import re, sys
log, target, tail = sys.argv[1], sys.argv[2], float(sys.argv[3])
points, total, end, peak = [], None, None, "?"
for line in open(log, errors="replace"):
    t, _, rest = line.partition(" ")
    m = re.match(r"#(\d+)\s", rest)
    if m:
        points.append((float(t), int(m.group(1))))
    m = re.match(r"stat::number_of_executed_units:\s+(\d+)", rest)
    if m:
        total, end = int(m.group(1)), float(t)
    m = re.match(r"stat::peak_rss_mb:\s+(\d+)", rest)
    if m:
        peak = m.group(1)
if total is None or not points:
    print(f"fuzz_{target}: no final stats (crashed?), see {log}")
    sys.exit(1)
points.append((end, total))
inited = next((p for p in points if p[1] > 0), points[0])
def rate(a, b):
    return (b[1] - a[1]) / (b[0] - a[0]) if b[0] > a[0] else float("nan")
first = max((p for p in points if p[0] <= inited[0] + 60), key=lambda p: p[0])
before = [p for p in points if p[0] <= end - tail]
last_from = before[-1] if before else inited
print(f"fuzz_{target}: {total} executions in {end:.0f} s, peak {peak} MB; "
      f"first minute {rate(inited, first):.0f}/s ({inited[0]:.0f}-{first[0]:.0f} s), "
      f"last {rate(last_from, (end, total)):.0f}/s ({last_from[0]:.0f}-{end:.0f} s)")
EOF
  kept=$(find "$work/$target/corpus" -type f | wc -l)
  echo "fuzz_$target: corpus $kept inputs"
  if [ -n "$(find "$work/$target/artifacts" -type f)" ]; then
    status=1
    echo "fuzz_$target: FOUND $(ls "$work/$target/artifacts") (in $work/$target/artifacts)"
  fi
done
exit $status
