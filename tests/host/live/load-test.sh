#!/usr/bin/env bash
# The live preview keeps serving under idle, slow, greedy and polling
# clients at once, and checks the Host header on every loopback address:
#
#   tests/host/live/load-test.sh PANELHOST VELKO_LOAD
#
# Starts `panelhost serve` on 127.0.0.1 and on 127.0.0.2 (free ports), runs
# velko_load for a few seconds against the first (50 polling clients, 20
# slow ones, 50 idle connections, 2 asking for the whole-panel picture) and
# fails when /state's p99 passes LOAD_MAX_P99 ms (default 250, well above
# what it takes, so that a busy machine does not fail it) or the clock runs
# fewer than 15 updates a second. Everything stops by itself.
set -uo pipefail
panelhost=${1:?usage: load-test.sh PANELHOST VELKO_LOAD}
load=${2:?usage: load-test.sh PANELHOST VELKO_LOAD}
max_p99=${LOAD_MAX_P99:-250}
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# start NAME ADDRESS: serves the checkout's panel (in this shell, so that
# the cleanup stops it).
start() {
    "$panelhost" serve --port 0 --address "$2" --panel panel/panel.cfg >"$work/$1.out" 2>&1 &
    pids+=($!)
}
# port_of NAME ADDRESS: prints the port the preview started as NAME took.
port_of() {
    for _ in $(seq 100); do
        port=$(grep -o "http://$2:[0-9]*" "$work/$1.out" | sed 's/.*://')
        if [ -n "$port" ]; then
            echo "$port"
            return 0
        fi
        sleep 0.1
    done
    echo "load-test: the preview on $2 did not start:" >&2
    cat "$work/$1.out" >&2
    return 1
}

# status ADDRESS PORT TARGET HOST: the status of one GET.
status() {
    exec 3<>"/dev/tcp/$1/$2" || return 1
    printf 'GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$3" "$4" >&3
    head -n 1 <&3 | awk '{print $2}'
    exec 3<&-
}

failed=0
expect() { # WHAT WANT GOT
    if [ "$2" != "$3" ]; then
        echo "load-test: $1: status $3, expected $2"
        failed=1
    fi
}

start one 127.0.0.1
start two 127.0.0.2
port=$(port_of one 127.0.0.1) || exit 1
port2=$(port_of two 127.0.0.2) || exit 1

expect "Host of 127.0.0.1" 200 "$(status 127.0.0.1 "$port" /state "127.0.0.1:$port")"
expect "Host of localhost" 200 "$(status 127.0.0.1 "$port" /state "localhost:$port")"
expect "another site's Host" 400 "$(status 127.0.0.1 "$port" /state evil.example)"
expect "a query key given twice with one value" 400 "$(status 127.0.0.1 "$port" '/state?since=1&since=1' "127.0.0.1:$port")"
expect "a query key given twice, once encoded" 400 "$(status 127.0.0.1 "$port" '/state?since=1&%73ince=1' "127.0.0.1:$port")"
expect "Host of 127.0.0.2" 200 "$(status 127.0.0.2 "$port2" /state "127.0.0.2:$port2")"
expect "another site's Host on 127.0.0.2" 400 "$(status 127.0.0.2 "$port2" /state evil.example)"
expect "another site's Host on 127.0.0.2 with its port" 400 "$(status 127.0.0.2 "$port2" /state "evil.example:$port2")"

if ! "$load" --port "$port" --pollers 50 --slow 20 --idle 50 --pictures 2 --seconds 4 \
    --max-p99 "$max_p99" --min-updates 15; then
    failed=1
fi
if [ $failed -eq 0 ]; then
    echo "load-test: passed"
fi
exit $failed
