#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan and runs the whole ctest suite on it, end-to-end runs of the
# real program included (the sanitizer options below reach those child
# processes through the environment). Leak checking is on.
#
# Usage: tools/ci_sanitize.sh [PLAIN_BUILD_DIR]
#   With a plain build folder, its suite is run too and both times printed
#   side by side. PLAIN_TEST_SECONDS=N prints a plain time measured elsewhere.
# Environment: BUILD_DIR (default build-asan), CTEST_PARALLEL_LEVEL (default: cores).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-asan}
plain=${1:-}
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTINTCROP_SANITIZE=ON -DTINTCROP_WERROR=ON -DTINTCROP_BENCH=OFF >/dev/null
cmake --build "$build"

run_suite() { # folder label -> seconds on stdout, suite output on stderr
  local start end rc
  start=$(date +%s.%N)
  set +e
  ctest --test-dir "$1" -j "$jobs" --output-on-failure >&2
  rc=$?
  set -e
  end=$(date +%s.%N)
  awk -v a="$end" -v b="$start" 'BEGIN { printf "%.3f\n", a - b }'
  return $rc
}

status=0
asan_seconds=$(run_suite "$build") || status=1
if [ -n "$plain" ]; then
  plain_seconds=$(run_suite "$plain") || status=1
else
  plain_seconds=${PLAIN_TEST_SECONDS:-}
fi

printf 'test time: sanitizers %.1f s' "$asan_seconds"
if [ -n "$plain_seconds" ]; then
  printf ', plain %.1f s (x%.1f)' "$plain_seconds" "$(awk -v a="$asan_seconds" -v b="$plain_seconds" 'BEGIN { print (b > 0 ? a / b : 0) }')"
fi
printf ' (%s parallel jobs)\n' "$jobs"
[ $status -eq 0 ] && echo "sanitizer suite: passed" || echo "sanitizer suite: FAILED"
exit $status
