#!/usr/bin/env bash
# Runs what users see through a built panelhost and keeps what each command
# printed, its exit status and every picture it wrote in one folder, so that
# two builds can be compared byte for byte:
#
#   tools/capture-outputs.sh /tmp/before            # build/native/bin/panelhost
#   ... change the code, rebuild ...
#   tools/capture-outputs.sh /tmp/after && diff -r /tmp/before /tmp/after
#
# Covered: every scenario script and the demo flight (`run`), `animate`,
# `render` (a gauge, `--panel`, `--window`, `--screen`, the test aircraft's
# panel file), `sheet`, the sample pictures, `replay` (`-o` and `--frames`)
# and the live preview's `/state` and pictures after a fixed scenario.
#
# PANELHOST names another program: dist/panelhost.exe (a name ending in
# .exe) is run under Wine with the Windows modules of dist/; the commands the
# Windows build does not have (replay, serve) are then left out. The
# checkout's folder in what the commands print reads ROOT, so that captures
# made in two checkouts compare.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(realpath -m "${1:?usage: tools/capture-outputs.sh OUTDIR}")
host=$(realpath "${PANELHOST:-build/native/bin/panelhost}")
rm -rf "$out"
mkdir -p "$out"

run_host=("$host")
windows=false
gauges=$root/build/native/bin
if [[ $host == *.exe ]]; then
    windows=true
    gauges=$(dirname "$host")
    export WINEPREFIX="${WINEPREFIX:-$root/build/wine-prefix}"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    mkdir -p "$WINEPREFIX"
    wineserver -p >/dev/null 2>&1 </dev/null &
    trap 'wineserver -k >/dev/null 2>&1' EXIT
    wine cmd /c exit >/dev/null 2>&1 </dev/null || true
    run_host=(wine "$host")
fi

# capture NAME COMMAND...: runs the command in its own folder under OUTDIR.
capture() {
    local name=$1
    shift
    mkdir -p "$out/$name"
    (cd "$out/$name" && "$@" >stdout.txt 2>stderr.txt </dev/null; echo $? >status.txt)
}
# The same from the checkout's root (the demo flight names its panel file from there).
capture_here() {
    local name=$1
    shift
    mkdir -p "$out/$name"
    "$@" >"$out/$name/stdout.txt" 2>"$out/$name/stderr.txt" </dev/null
    echo $? >"$out/$name/status.txt"
}

for script in tests/scripts/*.txt; do
    capture "run-$(basename "$script" .txt)" "${run_host[@]}" run "$root/$script"
done
capture_here run-flight "${run_host[@]}" run panel/flight.txt
capture_here animate-flight "${run_host[@]}" animate panel/flight.txt -o "$out/animate-flight/flight.png" --scale 0.5
capture_here animate-frames "${run_host[@]}" animate panel/flight.txt --frames "$out/animate-frames/frames" --scale 0.25
capture render-panel-day "${run_host[@]}" render --panel "$root/panel/panel.cfg" -o panel.png
capture render-panel-night "${run_host[@]}" render --panel "$root/panel/panel.cfg" --night --scale 2 --set 364=1 --set 390=2300 -o panel.png
capture render-panel-small "${run_host[@]}" render --panel "$root/panel/panel.cfg" --scale 0.6 --set 364=1 --set 61=110 --set 83=135 -o panel.png
capture render-airspeed "${run_host[@]}" render Velkoairspeed --night --set 61=120 -o airspeed.png
capture render-fuel "${run_host[@]}" render Velkofuel --set 364=1 --set 304=45 -o fuel.png
# Named from the checkout's root: a contact sheet prints the name as given.
capture_here sheet-panel "${run_host[@]}" sheet --panel panel/panel.cfg -o "$out/sheet-panel/sheet.png"

# The test aircraft: several windows, other makers' gauges, the Velko
# modules found in its simulator's Gauges folder. Its pictures name folders
# (a contact sheet lists where each missing module was looked for), so the
# aircraft and a copy of the program are laid out in one fixed folder, the
# same for every checkout (one capture at a time holds it), and the panel
# file is named from there.
stage=${TMPDIR:-/tmp}/velko-capture-aircraft
exec 9>"$stage.lock"
flock 9
rm -rf "$stage"
mkdir -p "$stage/bin"
cp -r tests/aircraft/SIM "$stage/"
cp build/native/bin/Velkopanel.bmp "$stage/SIM/Aircraft/Velko Trainer/panel/"
cp "$gauges"/*.gau* "$stage/SIM/Gauges/"
cp "$host" "$gauges"/*.gau* "$stage/bin/"
staged_host=("${run_host[@]}")
staged_host[${#staged_host[@]} - 1]=$stage/bin/$(basename "$host")
aircraft="SIM/Aircraft/Velko Trainer/panel/panel.cfg"
capture_aircraft() {
    local name=$1
    shift
    mkdir -p "$out/$name"
    (cd "$stage" && "${staged_host[@]}" "$@" >"$out/$name/stdout.txt" 2>"$out/$name/stderr.txt" </dev/null
        echo $? >"$out/$name/status.txt")
}
capture_aircraft render-aircraft render --panel "$aircraft" --set 364=1 --set 390=2100 -o "$out/render-aircraft/main.png"
capture_aircraft render-aircraft-window render --panel "$aircraft" --window 1 -o "$out/render-aircraft-window/window.png"
capture_aircraft render-aircraft-screen render --panel "$aircraft" --screen 1280x1024 --night -o "$out/render-aircraft-screen/screen.png"
capture_aircraft render-aircraft-all render --panel "$aircraft" --screen 1280x1024 --all-windows -o "$out/render-aircraft-all/screen.png"
capture_aircraft sheet-aircraft sheet --panel "$aircraft" -o "$out/sheet-aircraft/sheet.png"
capture render-panel-screen "${run_host[@]}" render --panel "$root/panel/panel.cfg" --screen 1600x1200 -o screen.png

capture bad-command "${run_host[@]}" nonsense
capture no-arguments "${run_host[@]}"

if ! $windows; then
    capture samples env PANELHOST="$host" "$root/tools/render-samples.sh" "$out/samples/pictures"
    capture_here replay-apng "$host" replay panel/sample-flight.csv -o "$out/replay-apng/replay.png" --speed 30 --scale 0.5
    capture_here replay-frames "$host" replay panel/sample-flight.csv --frames "$out/replay-frames/frames" --speed 60 --scale 0.25

    # The live preview after a fixed scenario: the state (less its update
    # count, which follows the wall clock, and the run's own instance id)
    # and its pictures.
    preview() {
        local name=$1 panel=$2
        shift 2
        local dir=$out/$name
        mkdir -p "$dir"
        "$host" serve --port 0 --panel "$panel" "$@" >"$dir/serve-stdout.txt" 2>"$dir/stderr.txt" </dev/null &
        local pid=$!
        local url=""
        for _ in $(seq 100); do
            url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$dir/serve-stdout.txt" | head -n 1)
            [ -n "$url" ] && break
            sleep 0.1
        done
        local scenario='set 5 30\nset 364 1\nset 363 1\nset 390 2300\nset 61 110\nset 74 3500\nset 83 135\nset 80 4\nset 146 380\nset 391 1800\nset 304 45\nset 307 2\nfail 20 on\nupdate 80'
        curl -s -X POST -H 'Content-Type: application/json' -d "{\"script\":\"$scenario\"}" "${url}script" >"$dir/script.json"
        curl -s "${url}state" | sed -E 's/"update":[0-9]+/"update":N/g; s/"instance":"[0-9a-f]+"/"instance":"ID"/' >"$dir/state.json"
        curl -s -o "$dir/frame.png" "${url}frame.png"
        curl -s -o "$dir/background.png" "${url}background.png"
        curl -s -o "$dir/airspeed-box.png" "${url}frame.png?gauge=Velkoairspeed&place=1"
        curl -s -o "$dir/airspeed.png" "${url}frame.png?gauge=Velkoairspeed"
        curl -s -X POST -H 'Content-Type: application/json' -d '{"light":"night"}' "${url}light" >"$dir/light.json"
        curl -s -o "$dir/frame-night.png" "${url}frame.png"
        curl -s -o "$dir/window1-night.png" "${url}frame.png?window=1"
        kill "$pid"
        wait "$pid" 2>/dev/null
        sed -E 's|:[0-9]+/|:PORT/|g' "$dir/serve-stdout.txt" >"$dir/stdout.txt"
        rm "$dir/serve-stdout.txt"
    }
    preview serve-panel "$root/panel/panel.cfg"
    preview serve-aircraft "$stage/$aircraft"
fi

rm -rf "$stage"
flock -u 9

# The checkout's folder as ROOT, the output folder as OUT.
grep -rlZ --include='*.txt' --include='*.json' -e "$root" -e "$out" "$out" 2>/dev/null |
    xargs -0 -r sed -i -e "s|$out|OUT|g" -e "s|$root|ROOT|g"
echo "Outputs of $host in $out"
