#!/usr/bin/env bash
# Builds everything (as ./build.sh does) and runs every test:
#  - the native tests through ctest;
#  - the Windows end-to-end tests under Wine (the same scenarios through the
#    real .gau files, byte-identical output; the modules' PE checks);
#  - the whole native suite again with the address and undefined-behaviour
#    sanitizers;
#  - the live preview in a real browser (headless Chromium);
#  - the live source against the real flight simulator, under Xvfb;
#  - a short run of each fuzzer;
#  - the dependency check: every system header, library and program the
#    builds and tests above used comes from a package tools/install-deps.sh
#    installs (and the check refuses a list that lacks one); install-deps
#    runs apt-get only for what is missing.
# Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")"

./build.sh || exit 1
# What only the tests need (the browser, the sanitizers' compiler, the flight
# simulator): not downloaded by a build alone.
tools/install-deps.sh --packages tools/packages-tests.txt || exit 1

failed=()
run() {
    local name=$1
    shift
    echo "== $name"
    "$@" || failed+=("$name")
}

run "native tests" ctest --preset native -j "$(nproc)"
run "Windows end-to-end tests" tests/windows/run-e2e.sh
run "browser tests" tests/browser/run.sh
run "live tests with the flight simulator" tests/live/run-live-e2e.sh
run "sanitizer tests" tests/run-asan.sh
run "fuzzing" env FUZZ_SECONDS="${FUZZ_SECONDS:-10}" tests/fuzz/run-fuzz.sh
run "dependency check" tools/check-deps.sh
run "dependency check refuses a missing package" tests/check-deps-refuses.sh
run "install-deps runs apt-get only for what is missing" tests/install-deps-calls.sh

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}"
    exit 1
fi
echo "All test suites passed."
