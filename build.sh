#!/usr/bin/env bash
# Installs what the build needs, builds the native tree (modules, panelhost,
# art generator, tests) and the Windows modules and panelhost.exe, gathers
# the Windows deliverables (and the panel configuration with its background)
# in dist/ and renders the sample pictures there.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

jobs=$(nproc)
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

mkdir -p dist
cp build/windows/bin/*.gau build/windows/bin/panelhost.exe dist/
cp panel/panel.cfg build/native/bin/Velkopanel.bmp dist/

tools/render-samples.sh dist
echo "Built: dist/ (Windows modules and panelhost.exe), build/native/bin/ (native panelhost and modules)"
