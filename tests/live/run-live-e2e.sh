#!/usr/bin/env bash
# The end-to-end test with the real flight simulator: Xvfb and the simulator
# started (tests/live/flightgear.sh: the c172p in the air, its autopilot
# holding it level), then its properties read and changed through its own
# interface; a throttle pulled to idle slows its engine, its battery switch
# turned off reads back off; killed, it leaves nothing running. Prints one
# line a check and a closing "N passed, N failed".
#   tests/live/run-live-e2e.sh [BUILD_DIR]     (default: build/native)
# Settings: FG_CPUS=0,1 runs the simulator on those CPUs only (a 2-core
# machine); FG_START_SECONDS, the deadline for it to fly (default 180);
# PANELHOST (default BUILD_DIR/bin/panelhost).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/native}"
build="$(cd "$build" 2>/dev/null && pwd)" || { echo "no build folder '${1:-build/native}'"; echo "0 passed, 1 failed"; exit 1; }
work="$build/live"
mkdir -p "$work"
. "$here/flightgear.sh"

passed=0
failed=0
skipped=0
test_started=$(fg_now)
pass() { echo "ok - $1"; passed=$((passed + 1)); }
fail() { echo "FAIL - $1"; failed=$((failed + 1)); }
finish() {
    local code=$?
    trap - EXIT
    fg_stop || { fail "every process the test started is stopped"; }
    echo "the live test took $(fg_seconds_since "$test_started") s"
    if [ "$skipped" -gt 0 ]; then
        echo "$passed passed, $failed failed, $skipped skipped"
    else
        echo "$passed passed, $failed failed"
    fi
    [ "$failed" -eq 0 ] && [ "$code" -eq 0 ] && exit 0
    exit 1
}
trap finish EXIT
trap 'exit 1' INT TERM

# Whether NUMBER lies within LOW and HIGH.
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v != "" && v + 0 == v && v >= lo && v <= hi) }'; }

# ---- The simulator, flying
if ! fg_start "$work" || ! fg_wait_flying "${FG_START_SECONDS:-180}"; then
    fail "the simulator starts and flies"
    exit 1
fi
pass "the simulator starts and flies (engine running after $FG_FLYING_AFTER s)"

# ---- Its properties, as the built-in mapping reads them, in the ranges a
# c172p flying level at about 3000 ft gives.
properties=(
    "instrumentation/airspeed-indicator/indicated-speed-kt 40 130"
    "engines/engine/rpm 1500 2800"
    "engines/engine/mp-inhg 10 30"
    "engines/engine/oil-temperature-degf 30 260"
    "engines/engine/oil-pressure-psi 20 115"
    "orientation/heading-magnetic-deg 0 360"
    "instrumentation/altimeter/indicated-altitude-ft 2000 4000"
)
for row in "${properties[@]}"; do
    read -r path low high <<<"$row"
    value=$(fg_get "$path")
    if within "$value" "$low" "$high"; then
        pass "the simulator gives $path ($value, $low to $high)"
    else
        fail "the simulator gives $path: '${value}' is not a number from $low to $high"
    fi
done

# The autopilot keeps it in the air: 10 s on, no more than 150 ft lost or
# gained.
before=$(fg_get position/altitude-ft)
sleep 10
after=$(fg_get position/altitude-ft)
if within "$(awk -v a="$before" -v b="$after" 'BEGIN { print b - a }')" -150 150; then
    pass "the simulator holds its altitude ($before ft, 10 s later $after ft)"
else
    fail "the simulator holds its altitude: $before ft, 10 s later $after ft"
fi

# ---- The panel on it: serve --live, its needles against the simulator,
# the throttle, the battery switch, the simulator killed
# (tests/live/panel-checks.mjs).
panelhost="${PANELHOST:-$build/bin/panelhost}"
if "$panelhost" serve --help 2>/dev/null | grep -q -- '--live'; then
    PANELHOST="$panelhost" VELKO_PANEL="$root/panel/panel.cfg" VELKO_GAUGES="$build/bin" \
        FG_HTTP_PORT="$FG_HTTP_PORT" FG_PROPS_PORT="$FG_PROPS_PORT" FG_PGID="$fg_pid" node "$here/panel-checks.mjs" >"$work/panel-checks.out"
    counts=$(tail -n 1 "$work/panel-checks.out")
    if [[ $counts =~ ^([0-9]+)\ ([0-9]+)$ ]]; then
        sed '$d' "$work/panel-checks.out"
        passed=$((passed + BASH_REMATCH[1]))
        failed=$((failed + BASH_REMATCH[2]))
    else
        cat "$work/panel-checks.out"
        fail "the panel's checks ran to their end"
    fi
else
    echo "skipped - the panel's checks: this panelhost has no serve --live on the simulator yet"
    skipped=1
    # ---- A command through its interface: the throttle to idle slows the
    # engine below 1200 rpm within 15 s.
    rpm_before=$(fg_get engines/engine/rpm)
    if fg_set controls/engines/current-engine/throttle 0; then
        rpm=""
        for i in $(seq 1 30); do
            rpm=$(fg_get engines/engine/rpm)
            within "$rpm" 0 1200 && break
            sleep 0.5
        done
        if within "$rpm" 0 1200; then
            pass "the throttle to idle slows the engine ($rpm_before rpm to $rpm rpm)"
        else
            fail "the throttle to idle slows the engine: $rpm_before rpm, then ${rpm:-no answer} rpm"
        fi
    else
        fail "the simulator takes the throttle through its interface"
    fi
    fg_set controls/engines/current-engine/throttle 1

    # ---- Its master battery switch, off and read back.
    fg_set controls/switches/master-bat false
    battery=$(fg_get controls/switches/master-bat)
    if [ "$battery" = false ]; then
        pass "the battery switch is turned off through the interface and reads back off"
    else
        fail "the battery switch turned off through the interface reads back off (${battery:-no answer})"
    fi
    fg_set controls/switches/master-bat true

    # ---- Killed, it answers no more and leaves nothing running.
    fg_kill
    if [ -z "$(fg_get engines/engine/rpm)" ] && ! kill -0 -- "-$fg_pid" 2>/dev/null; then
        pass "the simulator killed answers no more, none of its processes left"
    else
        fail "the simulator killed answers no more, none of its processes left"
    fi
fi
