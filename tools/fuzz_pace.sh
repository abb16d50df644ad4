#!/usr/bin/env bash
# Measures how fast each fuzzer runs as its corpus grows: the targets side
# by side for SECONDS, one worker each unless JOBS says more, with the
# sanitizer options CI uses, every log line stamped with the time. A
# target's workers share its corpus folder (libFuzzer takes in what the
# others add) and each keeps its own log. Prints for each target the inputs
# run in all, the inputs a second a worker over its first minute and over
# the last TAIL_SECONDS, the peak memory of a worker, the corpus grown and
# any finding (crash, leak, timeout, out of memory). The repository's corpus
# is copied, never changed; with KEEP=FOLDER the grown corpora and logs are
# left in FOLDER/<target> (to minimize into fuzz/corpus/ with -merge=1).
#
# Usage: tools/fuzz_pace.sh [SECONDS]      (default 1800)
# Environment: FUZZ_TARGETS (default "pcx run 85s picture"), JOBS (workers
# in all, dealt to the targets in turn; default one a target), BUILD_DIR
# (default build-fuzz, built by tools/ci_fuzz.sh's settings when missing),
# KEEP, TAIL_SECONDS (default 180: the window of the last rate), BINARIES
# (a folder of fuzz_<target> programs built before, run instead of building:
# to measure one build while the tree changes).
#
# The long run of all four on all cores but one, 30 minutes, rates over
# the last ten:
#   JOBS=$(( $(nproc) - 1 )) TAIL_SECONDS=600 tools/fuzz_pace.sh 1800
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${1:-1800}
targets=${FUZZ_TARGETS:-pcx run 85s picture}
tail_seconds=${TAIL_SECONDS:-180}
read -r -a target_list <<<"$targets"
jobs=${JOBS:-${#target_list[@]}}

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

declare -A workers
for ((i = 0; i < jobs; i++)); do
  t=${target_list[i % ${#target_list[@]}]}
  workers[$t]=$(( ${workers[$t]:-0} + 1 ))
done

for target in $targets; do
  [ "${workers[$target]:-0}" -gt 0 ] || continue
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  find "$root/fuzz/corpus/$target" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$work/$target/corpus/" \;
  for ((w = 1; w <= ${workers[$target]}; w++)); do
    # TMPDIR kept short: the whole-run target's folders must stay within
    # the program's output path length.
    mkdir -p "$work/$target/t$w"
    (
      TMPDIR="$work/$target/t$w" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=64 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$binaries/fuzz_$target" "$work/$target/corpus" -max_total_time="$seconds" -print_final_stats=1 \
        -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=1024 -artifact_prefix="$work/$target/artifacts/" 2>&1 |
        stamp >"$work/$target/log.$w"
    ) &
  done
done
wait

status=0
for target in $targets; do
  [ "${workers[$target]:-0}" -gt 0 ] || continue
  # "#N" lines carry a worker's executions so far; its final stats the total.
  python3 - "$target" "$tail_seconds" "$work/$target"/log.* <<'PY' || status=1
import re, sys
target, tail, logs = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
def rate(a, b):
    return (b[1] - a[1]) / (b[0] - a[0]) if b[0] > a[0] else float("nan")
totals, firsts, lasts, peaks, ends, broken = [], [], [], [], [], []
for log in logs:
    points, total, end, peak = [], None, None, None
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
            peak = int(m.group(1))
    if total is None or not points:
        broken.append(log)
        continue
    points.append((end, total))
    inited = next((p for p in points if p[1] > 0), points[0])
    first = max((p for p in points if p[0] <= inited[0] + 60), key=lambda p: p[0])
    before = [p for p in points if p[0] <= end - tail]
    last_from = before[-1] if before else inited
    totals.append(total)
    firsts.append(rate(inited, first))
    lasts.append(rate(last_from, (end, total)))
    ends.append(end)
    if peak is not None:
        peaks.append(peak)
n = len(totals)
if n:
    print(f"fuzz_{target}: {sum(totals)} inputs run by {n} worker{'s' if n > 1 else ''} in {max(ends):.0f} s; "
          f"a worker: {sum(firsts) / n:.0f}/s over its first minute, {sum(lasts) / n:.0f}/s over the last "
          f"{tail:.0f} s (slowest {min(lasts):.0f}/s); peak memory {max(peaks) if peaks else '?'} MB a worker")
for log in broken:
    print(f"fuzz_{target}: a worker ended without its final stats (crashed?), see {log}")
sys.exit(1 if broken else 0)
PY
  kept=$(find "$work/$target/corpus" -type f | wc -l)
  echo "fuzz_$target: corpus $kept inputs"
  if [ -n "$(find "$work/$target/artifacts" -type f)" ]; then
    status=1
    echo "fuzz_$target: FOUND $(ls "$work/$target/artifacts") (in $work/$target/artifacts)"
  else
    echo "fuzz_$target: no findings"
  fi
done
exit $status
