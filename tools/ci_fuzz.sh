#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers on) in build-fuzz and runs each for a bounded time on a fresh
# copy of its seed corpus, so the repository's corpus is never modified.
# Prints the executions run and the corpus size kept. A crash, leak, timeout
# or out-of-memory input is copied to fuzz/crashes/<target>/ (commit it: the
# replay tests then run it on every build) and the script fails.
#
# Environment: FUZZ_SECONDS (default 60 per target), FUZZ_TARGETS (default
# "pcx run 85s picture"), BUILD_DIR (default build-fuzz), CXX/CC (default clang++/clang).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-pcx run 85s picture}

CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINTCROP_FUZZ=ON -DTINTCROP_WERROR=ON \
  -DTINTCROP_TESTS=OFF -DTINTCROP_BENCH=OFF >/dev/null
cmake --build "$build" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

work=$(mktemp -d "${TMPDIR:-/tmp}/tintcrop-ci-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One target's run: its own corpus copy, log and artifacts.
run_target() {
  local target=$1 corpus="$work/$1/corpus" artifacts="$work/$1/artifacts" rc
  mkdir -p "$corpus" "$artifacts" "$work/$target/tmp"
  find "$root/fuzz/corpus/$target" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$corpus/" \;
  find "$corpus" -type f | wc -l >"$work/$target/seeds"
  set +e
  # TMPDIR keeps the whole-run target's temporary folders inside the work folder.
  # A small quarantine: the sanitizer's default keeps 256 MB of freed blocks
  # resident, and a picture of the largest size the loader takes needs a few
  # hundred MB of its own; one block past 1 GB is a fault, not a picture.
  TMPDIR="$work/$target/tmp" ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=64 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$target" "$corpus" -max_total_time="$seconds" -print_final_stats=1 \
    -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=1024 -artifact_prefix="$artifacts/" >"$work/$target/log" 2>&1
  rc=$?
  set -e
  echo $rc >"$work/$target/rc"
}

# The targets run side by side, so the whole run takes about one target's time.
for target in $targets; do
  echo "== fuzz_$target: $seconds s"
  run_target "$target" &
done
wait

status=0
for target in $targets; do
  corpus="$work/$target/corpus"
  artifacts="$work/$target/artifacts"
  log="$work/$target/log"
  seeds=$(cat "$work/$target/seeds")
  rc=$(cat "$work/$target/rc")
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  added=$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -1)
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  kept=$(find "$corpus" -type f | wc -l)
  echo "fuzz_$target: ${executed:-?} executions, ${added:-?} new inputs, peak ${peak:-?} MB, corpus kept $kept inputs (from $seeds seeds)"
  found=$(find "$artifacts" -type f | wc -l)
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    mkdir -p "$root/fuzz/crashes/$target"
    tail -60 "$log"
    for f in "$artifacts"/*; do
      [ -f "$f" ] || continue
      cp "$f" "$root/fuzz/crashes/$target/"
      echo "fuzz_$target: saved fuzz/crashes/$target/$(basename "$f") (replay: fuzz_${target}_replay FILE)"
    done
    echo "fuzz_$target: FAILED (exit $rc)"
  fi
done
exit $status
