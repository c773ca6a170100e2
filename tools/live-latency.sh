#!/usr/bin/env bash
# The live panel's latency benchmark (docs/performance.md, "From the
# simulator to the panel"): starts Xvfb and the flight simulator as the live
# test does (tests/live/flightgear.sh), waits until it flies, then
# tools/live-latency.mjs runs `panelhost serve --live` on it and times many
# changes of a switch property, from the simulator to /state and to a
# picture. Prints a table of p50, p90, p99 and the largest. A benchmark, not
# a test: it passes no judgement.
#   tools/live-latency.sh [BUILD_DIR]     (default: build/native)
# Settings: CHANGES (default 200); FG_HTTP_PORT of a simulator already
# flying to use instead of starting one (with its FG_PROPS_PORT); FG_CPUS
# (a CPU list for the simulator, as in the test); PANELHOST (default
# BUILD_DIR/bin/panelhost).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/native}" && pwd)" || exit 1
. "$root/tests/live/flightgear.sh"

if [ -z "${FG_HTTP_PORT:-}" ] || [ -z "$(fg_get engines/engine/rpm)" ]; then
    unset FG_HTTP_PORT
    trap 'fg_stop' EXIT
    trap 'exit 1' INT TERM
    fg_start "$build/live-latency" && fg_wait_flying 300 || exit 1
fi
PANELHOST="${PANELHOST:-$build/bin/panelhost}" VELKO_PANEL="$root/panel/panel.cfg" VELKO_GAUGES="$build/bin" \
    FG_HTTP_PORT="$FG_HTTP_PORT" FG_PROPS_PORT="$FG_PROPS_PORT" node "$root/tools/live-latency.mjs"
