#!/usr/bin/env bash
# Renders the sample pictures of the panel into the folder given (default
# dist/): the whole panel by day and by night (panel-day.png, panel-night.png)
# the demo flight as an animated PNG (flight.png), the sample flight log
# replayed at 30 times its speed (replay.png), the oil and fuel pressures
# gauge with its oil pressure needle without data (no-data.png), and every
# instrument at the states that show what it does, day and night
# (gauges/*.png).
# The README's pictures are these, made by: tools/render-samples.sh docs/images
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-dist}")
mkdir -p "$out"
host=${PANELHOST:-build/native/bin/panelhost}
script=$(mktemp)
trap 'rm -f "$script"' EXIT
sed "s|@OUT@|$out|g" tools/samples.txt >"$script"
"$host" run "$script" >/dev/null
"$host" animate panel/flight.txt -o "$out/flight.png" --scale 0.5
"$host" replay panel/sample-flight.csv -o "$out/replay.png" --speed 30 --scale 0.5
"$host" render Velkopressures --set battery=on --set engine_rpm=2300 --set oil_temperature=180 \
    --set fuel_pressure=25 --set oil_pressure=nodata --update 1100 -o "$out/no-data.png" >/dev/null
mkdir -p "$out/gauges"
sed "s|@OUT@|$out/gauges|g" tools/gauge-states.txt >"$script"
"$host" run "$script" >/dev/null
echo "Sample pictures in $out"
