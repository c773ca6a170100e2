#!/usr/bin/env bash
# The Windows end-to-end tests: every scenario script in tests/scripts runs
# through the native panelhost and through dist/panelhost.exe under Wine
# against the real .gau files; the two outputs (and any pictures the script
# renders) must be byte-identical. Then the PE checks of every module.
# Prints one line per case and a closing "N passed, N failed" line.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

export WINEPREFIX="$root/build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"

# Wine's service processes inherit output pipes: run the server on its own,
# quiet, and stop it at the end.
wineserver -p >/dev/null 2>&1 </dev/null &
trap 'wineserver -k >/dev/null 2>&1' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1${2:+: $2}"; }

work="$root/build/e2e"
rm -rf "$work"
for script in tests/scripts/*.txt; do
    name=$(basename "$script" .txt)
    mkdir -p "$work/native/$name" "$work/wine/$name"
    (cd "$work/native/$name" && "$root/build/native/bin/panelhost" run "$root/$script" >stdout.txt 2>stderr.txt; echo $? >status.txt)
    (cd "$work/wine/$name" && wine "$root/dist/panelhost.exe" run "$root/$script" >stdout.txt 2>stderr.txt </dev/null; echo $? >status.txt)
    if diff -r "$work/native/$name" "$work/wine/$name" >"$work/$name.diff" 2>&1; then
        pass "e2e $name"
    else
        fail "e2e $name" "native and Windows differ (see $work/$name.diff)"
        head -n 20 "$work/$name.diff"
    fi
done

for module in dist/*.gau; do
    if "$root/build/native/tests/pe_check" "$module" "build/native/bin/$(basename "$module").res"; then
        pass "pe $(basename "$module")"
    else
        fail "pe $(basename "$module")"
    fi
done

if wine "$root/build/windows/bin/entry_check.exe" dist/*.gau </dev/null; then
    pass "entry points"
else
    fail "entry points"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
