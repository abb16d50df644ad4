#!/usr/bin/env bash
# Builds tintcrop with warnings as errors and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/deps.sh"
ensure_packages $build_packages $test_packages

build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DTINTCROP_WERROR=ON -DTINTCROP_TESTS=ON -DTINTCROP_BENCH=ON >/dev/null
cmake --build "$build"
start=$(date +%s)
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)"
echo "plain build: tests took $(( $(date +%s) - start )) s"
