#!/usr/bin/env bash
# tools/check-deps.sh must refuse a package list that lacks a package the
# build uses: for a header's package, a program's and a shared library's, the
# list without it is refused and the package is named; so for the fonts the
# art is lettered with.
set -uo pipefail
cd "$(dirname "$0")/.."
list=$(mktemp)
trap 'rm -f "$list"' EXIT
failed=0
for package in libcli11-dev wine libcairo2-dev fonts-dejavu-extra chromium; do
    sed -e 's/#.*//' -e 's/[[:space:]]//g' tools/packages.txt tools/packages-tests.txt | grep -vx "$package" >"$list"
    output=$(tools/check-deps.sh --packages "$list" 2>&1)
    status=$?
    if [ $status -ne 0 ] && grep -q "package $package " <<<"$output"; then
        echo "PASS without $package: refused"
    else
        echo "FAIL without $package: status $status"
        echo "$output" | head -n 5
        failed=1
    fi
done
exit $failed
