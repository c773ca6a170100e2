#!/usr/bin/env bash
# Runs every scenario script, the demo flight, the sample pictures and the
# panel commands through a built panelhost and keeps what each printed, its
# exit status and every picture it wrote in one folder, so that two builds
# can be compared byte for byte:
#
#   tools/capture-outputs.sh /tmp/before            # build/native/bin/panelhost
#   ... change the code, rebuild ...
#   tools/capture-outputs.sh /tmp/after && diff -r /tmp/before /tmp/after
#
# PANELHOST names another program (dist/panelhost.exe under Wine, say).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(realpath -m "${1:?usage: tools/capture-outputs.sh OUTDIR}")
host=$(realpath "${PANELHOST:-build/native/bin/panelhost}")
rm -rf "$out"
mkdir -p "$out"

# capture NAME COMMAND...: runs the command in its own folder under OUTDIR.
capture() {
    local name=$1
    shift
    mkdir -p "$out/$name"
    (cd "$out/$name" && "$@" >stdout.txt 2>stderr.txt </dev/null; echo $? >status.txt)
}

for script in tests/scripts/*.txt; do
    capture "run-$(basename "$script" .txt)" "$host" run "$root/$script"
done
# The demo flight names its panel file from the project's root.
mkdir -p "$out/run-flight"
"$host" run panel/flight.txt >"$out/run-flight/stdout.txt" 2>"$out/run-flight/stderr.txt" </dev/null
echo $? >"$out/run-flight/status.txt"
mkdir -p "$out/animate-flight"
"$host" animate panel/flight.txt -o "$out/animate-flight/flight.png" --scale 0.5 \
    >"$out/animate-flight/stdout.txt" 2>"$out/animate-flight/stderr.txt" </dev/null
echo $? >"$out/animate-flight/status.txt"
capture render-panel-day "$host" render --panel "$root/panel/panel.cfg" -o panel.png
capture render-panel-night "$host" render --panel "$root/panel/panel.cfg" --night --scale 2 --set 364=1 --set 390=2300 -o panel.png
capture render-airspeed "$host" render Velkoairspeed --night --set 61=120 -o airspeed.png
capture sheet-panel "$host" sheet --panel "$root/panel/panel.cfg" -o sheet.png
capture samples env PANELHOST="$host" "$root/tools/render-samples.sh" "$out/samples/pictures"
capture bad-command "$host" nonsense
capture no-arguments "$host"
echo "Outputs of $host in $out"
