#!/usr/bin/env bash
# The Windows end-to-end tests: every scenario script in tests/scripts, and
# the shipped panel's pictures, run through the native panelhost and through
# dist/panelhost.exe under Wine against the real .gau files; the two outputs
# (and any pictures the script renders) must be byte-identical. The panel
# compositor's frames under Wine must be render_panel's. Then the PE checks
# of every module.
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

# The whole panel as render_panel draws it (each gauge at the size its box
# shows it) at scales where the gauges are drawn smaller and larger, by day
# and at night: the same bytes natively and under Wine.
mkdir -p "$work/native/panel" "$work/wine/panel"
cat >"$work/panel.txt" <<END
panel $root/panel/panel.cfg
set 364 1
set 363 1
set 390 2300
set 61 110
set 74 3500
set 83 135
set 80 4
set 146 380
set 391 1800
set 304 45
set 307 2
update 60
render panel day_1.png
render panel day_2.png 2
render panel day_0_6.png 0.6
set 10 1
update 2
light night
render panel night_1.png
render panel night_1_5.png 1.5
END
(cd "$work/native/panel" && "$root/build/native/bin/panelhost" run "$work/panel.txt" >stdout.txt 2>stderr.txt; echo $? >status.txt)
(cd "$work/wine/panel" && wine "$root/dist/panelhost.exe" run "$work/panel.txt" >stdout.txt 2>stderr.txt </dev/null; echo $? >status.txt)
# stderr is console text, lines ending in CR LF on Windows (the panel's
# summary); stdout and the pictures are compared byte for byte.
sed -i 's/\r$//' "$work/wine/panel/stderr.txt"
if [ "$(cat "$work/native/panel/status.txt")" = 0 ] && diff -r "$work/native/panel" "$work/wine/panel" >"$work/panel.diff" 2>&1; then
    pass "e2e panel pictures"
else
    fail "e2e panel pictures" "native and Windows differ or the script failed (see $work/panel.diff)"
    head -n 20 "$work/panel.diff"
fi

# The retained panel compositor under Wine: the bench exits 1 when a frame's
# picture is not render_panel's.
for scale in 1 2; do
    if (cd "$root" && wine dist/panelhost.exe bench --panel panel/panel.cfg --frames 5 --scale "$scale" \
            >"$work/bench_$scale.txt" 2>&1 </dev/null) && grep -q '"same_pixels":true' "$work/bench_$scale.txt"; then
        pass "panel frames at scale $scale"
    else
        fail "panel frames at scale $scale" "$(head -c 300 "$work/bench_$scale.txt")"
    fi
done

# A panel file loads modules only from the gauges folders: a module it names
# outside them, by an absolute name or by ..\, is a placeholder with a
# warning; the one in the simulator's Gauges folder is drawn.
confine="$work/confine"
mkdir -p "$confine/SIM/Gauges" "$confine/SIM/Aircraft/Trainer/panel" "$confine/outside"
cp dist/Velkogauges1.gau build/native/bin/Velkogauges1.gau.res "$confine/outside/"
cp dist/Velkoswitches.gau build/native/bin/Velkoswitches.gau.res "$confine/SIM/Gauges/"
outside_windows=$(winepath -w "$confine/outside" 2>/dev/null)
printf '[Window00]\r\nsize_mm=200\r\ngauge00=%s\\Velkogauges1!Velkoairspeed,0,0,50,50\r\ngauge01=..\\..\\outside\\Velkogauges1!Velkoairspeed,50,0,50,50\r\ngauge02=Velkoswitches!Velkoswitches,0,50,100,50\r\n' \
    "$outside_windows" >"$confine/SIM/Aircraft/Trainer/panel/panel.cfg"
(cd "$confine" && wine "$root/dist/panelhost.exe" render --panel SIM/Aircraft/Trainer/panel/panel.cfg -o out.png \
    >stdout.txt 2>stderr.txt </dev/null; echo $? >status.txt)
refused=$(grep -c "lies outside the gauges folders.*copy it into the Gauges folder, or name its folder with --gauges" "$confine/stderr.txt")
if [ "$(cat "$confine/status.txt")" = 0 ] && [ "$refused" = 2 ] && ! grep -q "Velkoswitches" "$confine/stderr.txt"; then
    pass "e2e modules only from the gauges folders"
else
    fail "e2e modules only from the gauges folders" "status $(cat "$confine/status.txt"), $(head -c 600 "$confine/stderr.txt")"
fi

# The README's way: the Windows modules of dist/ copied into a simulator's
# Gauges folder and drawn by the native panelhost, which uses its own builds
# beside it (saying so once a module, with both versions) and draws what the
# native modules draw; and backwards, the native modules in the folder drawn
# by the Windows panelhost with the modules beside it.
other="$work/other-system"
mkdir -p "$other/SIM/Gauges" "$other/SIM/Aircraft/Velko/panel"
cp panel/panel.cfg build/native/bin/Velkopanel.bmp "$other/SIM/Aircraft/Velko/panel/"
cp dist/*.gau "$other/SIM/Gauges/"
"$root/build/native/bin/panelhost" render --panel panel/panel.cfg -o "$other/expected-native.png" 2>/dev/null
(cd "$other" && "$root/build/native/bin/panelhost" render --panel SIM/Aircraft/Velko/panel/panel.cfg -o native.png \
    >/dev/null 2>native.txt; echo $? >native-status.txt)
said=$(grep -c "/SIM/Gauges/Velko[a-z0-9]*\.gau is a Windows module; drawn with panelhost's own build beside it (version 1\.0\.0, the folder's is version 1\.0\.0)$" "$other/native.txt")
if [ "$(cat "$other/native-status.txt")" = 0 ] && [ "$said" = 3 ] && cmp -s "$other/native.png" "$other/expected-native.png" &&
    [ "$(tail -n 1 "$other/native.txt")" = "SIM/Aircraft/Velko/panel/panel.cfg: all 11 gauges drawn" ] &&
    [ "$(wc -l <"$other/native.txt")" = 4 ]; then
    pass "native panelhost with the Windows modules in the Gauges folder"
else
    fail "native panelhost with the Windows modules in the Gauges folder" "$(head -c 600 "$other/native.txt")"
fi
rm "$other"/SIM/Gauges/*
cp build/native/bin/*.gau build/native/bin/*.gau.res "$other/SIM/Gauges/"
(cd "$root" && wine dist/panelhost.exe render --panel panel/panel.cfg -o "$other/expected-wine.png" >/dev/null 2>&1 </dev/null)
(cd "$other" && wine "$root/dist/panelhost.exe" render --panel SIM/Aircraft/Velko/panel/panel.cfg -o wine.png \
    >/dev/null 2>wine.txt </dev/null; echo $? >wine-status.txt)
said=$(grep -c "SIM.[Gg]auges.Velko[a-z0-9]*\.gau is a Linux module; drawn with panelhost's own build beside it (version 1\.0\.0, the folder's is version 1\.0\.0)"$'\r'"\?$" "$other/wine.txt")
if [ "$(cat "$other/wine-status.txt")" = 0 ] && [ "$said" = 3 ] && cmp -s "$other/wine.png" "$other/expected-wine.png" &&
    grep -q "SIM/Aircraft/Velko/panel/panel.cfg: all 11 gauges drawn" "$other/wine.txt"; then
    pass "Windows panelhost with the native modules in the Gauges folder"
else
    fail "Windows panelhost with the native modules in the Gauges folder" "$(head -c 600 "$other/wine.txt")"
fi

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
