#!/usr/bin/env bash
# The preview's memory and threads under a burst of whole-panel pictures,
# and after the clients leave:
#
#   tests/host/live/picture-load.sh PANELHOST VELKO_LOAD
#
# Starts `panelhost serve` on 127.0.0.1 (a free port) with the checkout's
# panel, runs velko_load against it (PICTURES clients asking for /frame.png
# again and again, POLLERS polling /state, for SECONDS), samples the
# preview's resident memory (VmRSS) and threads while it runs, then waits up
# to SETTLE seconds for both to fall back. Prints velko_load's line and one
# line of its own:
#
#   {"start_rss_mb":…,"peak_rss_mb":…,"peak_threads":…,"rss_mb":…,"threads":…,"settled_s":…}
#
# (rss_mb and threads as they stand when they fell below the figures, or at
# the end of SETTLE). Fails when the preview did not answer, when /state's
# p99 passes MAX_P99 ms (0: not checked), when the peak passes MAX_PEAK_MB
# (0: not checked), or when VmRSS is not below MAX_RSS_MB with at most
# MAX_THREADS threads within SETTLE seconds. REPLAY names a flight log for
# the preview to play (serve --replay), so that the panel changes and every
# picture is drawn anew.
set -uo pipefail
panelhost=${1:?usage: picture-load.sh PANELHOST VELKO_LOAD}
load=${2:?usage: picture-load.sh PANELHOST VELKO_LOAD}
pictures=${PICTURES:-120}
pollers=${POLLERS:-50}
seconds=${SECONDS_UNDER_LOAD:-10}
settle=${SETTLE:-10}
max_p99=${MAX_P99:-0}
max_peak=${MAX_PEAK_MB:-0}
max_rss=${MAX_RSS_MB:-0}
max_threads=${MAX_THREADS:-100000}
work=$(mktemp -d)
pid=
sampler=
cleanup() {
    [ -n "$sampler" ] && kill "$sampler" 2>/dev/null && wait "$sampler" 2>/dev/null
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

replay=()
[ -n "${REPLAY:-}" ] && replay=(--replay "$REPLAY")
"$panelhost" serve --port 0 --address 127.0.0.1 --panel panel/panel.cfg "${replay[@]}" >"$work/serve.out" 2>&1 &
pid=$!
port=
for _ in $(seq 100); do
    port=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/serve.out" | sed 's/.*://')
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "picture-load: the preview did not start:" >&2
    cat "$work/serve.out" >&2
    exit 1
fi

# rss_kb, threads: from /proc/PID/status.
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0; }
threads() { awk '/^Threads:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0; }

start_rss=$(rss_kb)
echo "$start_rss 0" >"$work/peak"
(
    peak=0 peak_threads=0
    while :; do
        r=$(rss_kb) t=$(threads)
        [ "${r:-0}" -gt "$peak" ] && peak=$r
        [ "${t:-0}" -gt "$peak_threads" ] && peak_threads=$t
        echo "$peak $peak_threads" >"$work/peak.new" && mv "$work/peak.new" "$work/peak"
        sleep 0.05
    done
) &
sampler=$!

failed=0
checks=()
[ "$max_p99" != 0 ] && checks=(--max-p99 "$max_p99")
if ! "$load" --port "$port" --pollers "$pollers" --pictures "$pictures" --seconds "$seconds" "${checks[@]}"; then
    failed=1
fi
kill "$sampler" 2>/dev/null
wait "$sampler" 2>/dev/null
sampler=
read -r peak peak_threads <"$work/peak"

start=$(date +%s.%N)
settled=
while :; do
    r=$(rss_kb) t=$(threads)
    now=$(date +%s.%N)
    waited=$(awk -v a="$start" -v b="$now" 'BEGIN {printf "%.1f", b - a}')
    if [ "$max_rss" != 0 ] && [ "$r" -lt $((max_rss * 1024)) ] && [ "$t" -le "$max_threads" ]; then
        settled=$waited
        break
    fi
    if awk -v w="$waited" -v s="$settle" 'BEGIN {exit !(w >= s)}'; then
        break
    fi
    sleep 0.1
done
printf '{"start_rss_mb":%d,"peak_rss_mb":%d,"peak_threads":%d,"rss_mb":%d,"threads":%d,"settled_s":%s}\n' \
    $((start_rss / 1024)) $((peak / 1024)) "$peak_threads" $((r / 1024)) "$t" "${settled:-null}"

if [ "$max_peak" != 0 ] && [ "$peak" -gt $((max_peak * 1024)) ]; then
    echo "picture-load: the peak VmRSS $((peak / 1024)) MB passed $max_peak MB" >&2
    failed=1
fi
if [ "$max_rss" != 0 ] && [ -z "$settled" ]; then
    echo "picture-load: $settle s after the clients left, VmRSS $((r / 1024)) MB and $t threads" \
        "(expected below $max_rss MB and at most $max_threads threads)" >&2
    failed=1
fi
exit $failed
