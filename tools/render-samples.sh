#!/usr/bin/env bash
# Renders the sample pictures of the panel into the folder given (default dist/).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-dist}")
mkdir -p "$out"
host=build/native/bin/panelhost
script=$(mktemp)
trap 'rm -f "$script"' EXIT
sed "s|@OUT@|$out|g" tools/samples.txt >"$script"
"$host" run "$script" >/dev/null
echo "Sample pictures in $out"
