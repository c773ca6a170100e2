#!/usr/bin/env bash
# Configures, builds and runs the whole native test suite with the address
# and undefined-behaviour sanitizers (the asan preset, build/asan), printing
# ctest's summary; the full output stays in build/asan/ctest.log. Exits
# non-zero when a build step or a test fails.
set -uo pipefail
cd "$(dirname "$0")/.."
cmake --preset asan >/dev/null || exit 1
cmake --build --preset asan || exit 1
log=build/asan/ctest.log
# The sanitizers make the preview many times slower: its load test here looks
# for memory errors under many clients at once, its latency bound is the
# native run's (250 ms), so here it only has to keep answering.
LOAD_MAX_P99=${LOAD_MAX_P99:-2000} ctest --preset asan -j "$(nproc)" >"$log" 2>&1
status=$?
sed -n '/% tests passed/,$p' "$log"
[ $status -eq 0 ] || echo "the sanitizer run failed: see $log"
exit $status
