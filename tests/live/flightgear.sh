# The flight simulator for the live tests and the latency benchmark, with no
# display: sourced by tests/live/*.sh and tools/live-latency.sh, never run.
#
#   . tests/live/flightgear.sh
#   fg_start DIR        # Xvfb on a free display, the simulator on it (c172p
#                       # in the air at 3000 ft, 110 kt, heading 270), FG_HOME
#                       # and its log in DIR; sets FG_HTTP_PORT, FG_PROPS_PORT
#   fg_wait_flying SECONDS  # until its engine runs at 1800 rpm or more
#                       # (read through its interface), then full throttle,
#                       # the autopilot holding wings level and no climb; on
#                       # the deadline, or when it dies, its log
#   fg_get PATH         # a property's value as the simulator gives it
#   fg_set PATH VALUE   # a property changed through its interface
#   fg_kill             # the simulator killed at once (Xvfb stays)
#   fg_stop             # every process fg_start started, stopped and waited
#                       # for (also on exit: the caller's EXIT trap calls it)
#
# Settings: FGFS (the program; default /usr/games/fgfs), FG_HTTP_PORT and
# FG_PROPS_PORT (default: free ports found here), FG_CPUS (a CPU list for
# taskset, to try a smaller machine: FG_CPUS=0,1).
#
# Each program runs in a session of its own (setsid), so that stopping it
# stops what it started too (dbus-run-session's bus, the simulator): the
# whole group is sent TERM, then KILL after 5 s, and fg_stop fails if any
# process of those sessions is left.

FGFS=${FGFS:-/usr/games/fgfs}
fg_dir=""
fg_xvfb_pid=""
fg_pid=""
fg_started_at=""

# The options the simulator flies the tests with: in the air, nobody at the
# controls, as little drawn as it allows (it draws on the virtual display).
fg_options=(--aircraft=c172p --airport=KSFO --in-air --altitude=3000 --vc=110 --heading=270
    --timeofday=noon --disable-sound --disable-splash-screen --disable-random-objects
    --fog-fastest --disable-clouds --geometry=640x480 --disable-terrasync --disable-ai-traffic
    --disable-real-weather-fetch --prop:/sim/rendering/multithreading-mode=SingleThreaded)

fg_now() { date +%s.%N; }
fg_seconds_since() { awk -v a="$1" -v b="$(fg_now)" 'BEGIN { printf "%.1f", b - a }'; }

# A port nothing listens on, from the range 20000-39999 (a connection to it
# is refused).
fg_free_port() {
    local port tries
    for tries in $(seq 1 50); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 20000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

fg_log() {
    echo "---- the simulator's log ($fg_dir/fgfs.log), its last 60 lines:"
    tail -n 60 "$fg_dir/fgfs.log" 2>/dev/null
    echo "---- the display server's log:"
    tail -n 20 "$fg_dir/xvfb.log" 2>/dev/null
    echo "----"
}

fg_start() {
    fg_dir=$1
    mkdir -p "$fg_dir/home"
    rm -f "$fg_dir/fgfs.log" "$fg_dir/display"
    if [ ! -x "$FGFS" ]; then
        echo "no flight simulator at $FGFS (tools/install-deps.sh --packages tools/packages-tests.txt installs it)"
        return 1
    fi
    local run=()
    [ -n "${FG_CPUS:-}" ] && run=(taskset -c "$FG_CPUS")
    fg_started_at=$(fg_now)
    # Xvfb picks a display no one holds and writes its number.
    setsid "${run[@]}" Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp >"$fg_dir/display" 2>"$fg_dir/xvfb.log" &
    fg_xvfb_pid=$!
    disown "$fg_xvfb_pid" # its end, when stopped, is no news
    local display="" i
    for i in $(seq 1 100); do
        display=$(head -n 1 "$fg_dir/display" 2>/dev/null)
        [ -n "$display" ] && break
        kill -0 "$fg_xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$display" ]; then
        echo "the display server did not start"
        fg_log
        return 1
    fi
    FG_DISPLAY=":$display"
    FG_HTTP_PORT=${FG_HTTP_PORT:-$(fg_free_port)}
    FG_PROPS_PORT=${FG_PROPS_PORT:-$(fg_free_port)}
    # The simulator aborts at start without a session bus; FG_HOME keeps what
    # it writes (its settings, its caches) out of the home folder. Its
    # property server takes requests 100 times a second (at most once a
    # frame; the short form --props=PORT, 5 times).
    DISPLAY=$FG_DISPLAY FG_HOME="$fg_dir/home" setsid "${run[@]}" dbus-run-session -- "$FGFS" "${fg_options[@]}" \
        --httpd="$FG_HTTP_PORT" --props="socket,bi,100,,$FG_PROPS_PORT,tcp" >"$fg_dir/fgfs.log" 2>&1 </dev/null &
    fg_pid=$!
    disown "$fg_pid"
    echo "the simulator started on display $FG_DISPLAY, its interface on 127.0.0.1:$FG_HTTP_PORT (process group $fg_pid)"
}

# The value of a property (text, numbers as the simulator writes them), ""
# when it does not answer.
fg_get() {
    curl -s -m 2 "http://127.0.0.1:$FG_HTTP_PORT/json/${1#/}" 2>/dev/null |
        sed -n -E 's/.*"value":("([^"]*)"|([^,}]*)).*/\2\3/p'
}

# Sets a property; VALUE is JSON (a number, true, false, "text").
fg_set() {
    curl -s -m 2 -o /dev/null -w '%{http_code}' -X POST -d "{\"value\":$2}" \
        "http://127.0.0.1:$FG_HTTP_PORT/json/${1#/}" 2>/dev/null | grep -q '^200$'
}

fg_wait_flying() {
    local deadline=$1 running
    while :; do
        if ! kill -0 "$fg_pid" 2>/dev/null; then
            echo "the simulator stopped before it was flying ($(fg_seconds_since "$fg_started_at") s)"
            fg_log
            return 1
        fi
        # Started in the air, its engine runs at once but takes a few seconds
        # to reach the throttle's speed.
        running=$(fg_get engines/engine/running)
        [ "$running" = true ] && awk -v r="$(fg_get engines/engine/rpm)" 'BEGIN { exit !(r >= 1800) }' && break
        if awk -v t="$(fg_seconds_since "$fg_started_at")" -v d="$deadline" 'BEGIN { exit !(t > d) }'; then
            echo "the simulator was not flying after $deadline s (engine running: ${running:-no answer}, at $(fg_get engines/engine/rpm) rpm)"
            fg_log
            return 1
        fi
        sleep 0.5
    done
    FG_FLYING_AFTER=$(fg_seconds_since "$fg_started_at")
    # Nobody flies it: the aircraft's autopilot holds the wings level and the
    # climb at zero, and at full throttle it speeds up to about 105 kt and
    # stays there, in the air for as long as the tests take. (The c172p's
    # lever is current-engine's throttle: its scripts set the engine's.)
    fg_set controls/engines/current-engine/throttle 1 &&
        fg_set autopilot/KAP140/settings/target-turn-rate 0 &&
        fg_set autopilot/KAP140/locks/roll-axis true &&
        fg_set autopilot/KAP140/settings/target-pressure-rate 0 &&
        fg_set autopilot/KAP140/locks/pitch-axis true || {
        echo "the simulator did not take the autopilot's settings"
        return 1
    }
    echo "the simulator is flying after $FG_FLYING_AFTER s"
}

# TERM to a process group, KILL after 5 s; waits until none is left.
fg_stop_group() {
    local group=$1 i
    [ -n "$group" ] || return 0
    kill -TERM -- "-$group" 2>/dev/null || return 0
    for i in $(seq 1 50); do
        kill -0 -- "-$group" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL -- "-$group" 2>/dev/null
    for i in $(seq 1 20); do
        kill -0 -- "-$group" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

fg_kill() {
    [ -n "$fg_pid" ] && kill -KILL -- "-$fg_pid" 2>/dev/null
    local i
    for i in $(seq 1 50); do
        kill -0 -- "-$fg_pid" 2>/dev/null || break
        sleep 0.1
    done
}

# Processes of the sessions fg_start made, or any naming the simulator's
# interface port (one that left its session, a panelhost reading it): "PID
# COMMAND" a line.
fg_leftovers() {
    local stat pid rest session
    for stat in /proc/[0-9]*/stat; do
        pid=${stat#/proc/}
        pid=${pid%/stat}
        rest=$(cat "$stat" 2>/dev/null) || continue
        rest=${rest##*) } # past the command's name, which may hold spaces
        read -r _ _ _ session _ <<<"$rest"
        if [ "$session" = "$fg_pid" ] || [ "$session" = "$fg_xvfb_pid" ] ||
            { [ -n "${FG_HTTP_PORT:-}" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null |
                grep -q -e "--httpd=$FG_HTTP_PORT " -e "flightgear:127.0.0.1:$FG_PROPS_PORT "; }; then
            echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-80)"
        fi
    done
}

fg_stop() {
    local left=""
    [ -n "$fg_pid$fg_xvfb_pid" ] || return 0
    fg_stop_group "$fg_pid" || left+=" simulator(group $fg_pid)"
    fg_stop_group "$fg_xvfb_pid" || left+=" Xvfb(group $fg_xvfb_pid)"
    local others
    others=$(fg_leftovers)
    if [ -n "$others" ]; then
        left+=" $others"
        kill -KILL $(cut -d' ' -f1 <<<"$others") 2>/dev/null
    fi
    fg_pid=""
    fg_xvfb_pid=""
    if [ -n "$left" ]; then
        echo "left running:$left"
        return 1
    fi
}
