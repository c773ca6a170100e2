#!/usr/bin/env bash
# docs/images/live.png, the preview beside a flight: starts Xvfb and the
# flight simulator as the live test does (tests/live/flightgear.sh), lets it
# fly a few seconds (SETTLE_SECONDS, default 5), then
# tools/live-screenshot.mjs screenshots
# `panelhost serve --live` on it beside the simulator's own window.
#   tools/live-screenshot.sh [BUILD_DIR] [OUT.png]   (default: build/native, docs/images/live.png)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/native}" && pwd)" || exit 1
out="$(realpath -m "${2:-$root/docs/images/live.png}")"
. "$root/tests/live/flightgear.sh"

# playwright-core never downloads a browser; it drives the system's.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
(cd "$root/tests/browser" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) || exit 1
trap 'fg_stop' EXIT
trap 'exit 1' INT TERM
fg_start "$build/live-screenshot" && fg_wait_flying 300 || exit 1
sleep "${SETTLE_SECONDS:-5}"
PANELHOST="$build/bin/panelhost" VELKO_PANEL="$root/panel/panel.cfg" VELKO_GAUGES="$build/bin" \
    FG_PROPS_PORT="$FG_PROPS_PORT" FG_DISPLAY="$FG_DISPLAY" VELKO_OUT="$out" VELKO_WORK="$build/live-screenshot" \
    node "$root/tools/live-screenshot.mjs"
