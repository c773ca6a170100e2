#!/usr/bin/env bash
# Builds everything (as ./build.sh does) and runs every test: the native
# tests through ctest, then the Windows end-to-end tests under Wine.
# Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")"

./build.sh || exit 1

status=0
ctest --preset native -j "$(nproc)" || status=1
tests/windows/run-e2e.sh || status=1
exit $status
