#!/usr/bin/env bash
# Browser tests of the live preview (panelhost serve): installs playwright-core
# from the lock file (npm ci) and runs preview.test.mjs against the system's
# Chromium, the preview showing panel/panel.cfg (and, for the flight log
# player, playing panel/sample-flight.csv), then the test aircraft's panel
# file (tests/aircraft) with the built modules, then flying a live source
# on a property server the test plays and on lines it sends over UDP.
# Prints one line a test and a closing "N passed, N failed".
#   tests/browser/run.sh [BUILD_DIR]     (default: build/native)
# Settings: CHROMIUM (the browser; default chromium on PATH).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/native}"
build="$(cd "$build" 2>/dev/null && pwd)" || { echo "no build folder '${1:-build/native}'"; echo "0 passed, 1 failed"; exit 1; }

if [ ! -x "$build/bin/panelhost" ]; then
    echo "no $build/bin/panelhost: build first"
    echo "0 passed, 1 failed"
    exit 1
fi
if ! command -v npm >/dev/null; then
    echo "npm is not installed (tools/install-deps.sh installs it)"
    echo "0 passed, 1 failed"
    exit 1
fi
# playwright-core never downloads a browser; it drives the one given.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if ! (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null); then
    echo "npm ci failed in $here"
    echo "0 passed, 1 failed"
    exit 1
fi

# The README's screenshot is refreshed only on request (UPDATE_DOCS_IMAGES=1).
docs_image=""
[ "${UPDATE_DOCS_IMAGES:-0}" = 1 ] && docs_image="$root/docs/images/serve.png"
PANELHOST="$build/bin/panelhost" \
VELKO_PANEL="$root/panel/panel.cfg" \
VELKO_LOG="$root/panel/sample-flight.csv" \
VELKO_AIRCRAFT="$root/tests/aircraft/SIM/Aircraft/Velko Trainer/panel/panel.cfg" \
VELKO_GAUGES="$build/bin" \
VELKO_OUT_DIR="$build/browser" \
VELKO_DOCS_IMAGE="$docs_image" \
    node "$here/preview.test.mjs"
