#!/usr/bin/env bash
# Builds the libFuzzer targets in build/fuzz with clang and runs each for a
# time on a seed corpus made from the project's own files (the scenario,
# demo and reference scripts, the built modules' .res files and their
# bitmaps, the panel configurations: ours and the test aircraft's, the
# flight logs: the sample flight and the reader's fixtures) and, for the
# script, panel and flight log targets, a dictionary of their words
# (tests/fuzz/*.dict). Exits non-zero when a target finds a crash; the
# crashing input is left in build/fuzz/findings.
#
#   tests/fuzz/run-fuzz.sh                          # 20 s each (FUZZ_SECONDS)
#   tests/fuzz/run-fuzz.sh --long                   # 15 minutes each, 4 jobs a target
#   FUZZ_SECONDS=3600 tests/fuzz/run-fuzz.sh fuzz_res   # one target, an hour
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=$root/build/fuzz
long=0
if [ "${1:-}" = "--long" ]; then
    long=1
    shift
fi
if [ $long -eq 1 ]; then
    seconds=${FUZZ_SECONDS:-900}
    jobs=4
else
    seconds=${FUZZ_SECONDS:-20}
    jobs=1
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_script fuzz_res fuzz_dib fuzz_panel fuzz_flight_log)
fi

flags="-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" \
    -DVELKO_FUZZ=ON -DVELKO_WERROR=OFF >/dev/null || exit 1
# The modules (with their bitmap resources) are the script target's modules
# and the bitmap targets' seeds.
cmake --build "$build" -j4 --target "${targets[@]}" Velkogauges1_art Velkogauges2_art Velkoswitches_art || exit 1

# Seed corpora, made afresh; what the fuzzers add goes into corpus/<target>.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds/fuzz_script" "$seeds/fuzz_res" "$seeds/fuzz_dib" "$seeds/fuzz_panel" "$seeds/fuzz_flight_log" "$build/findings"
# The scenario scripts, and the scripts that lay out a panel (the demo
# flight, the reference pictures' scripts): `panel` lines to mutate.
cp tests/scripts/*.txt "$seeds/fuzz_script/"
for script in panel/*.txt tests/reference/*.txt; do
    [ -f "$script" ] && cp "$script" "$seeds/fuzz_script/$(basename "$(dirname "$script")")_$(basename "$script")"
done
cp "tests/aircraft/SIM/Aircraft/Velko Trainer/panel/panel.cfg" "$seeds/fuzz_panel/aircraft.cfg"
for cfg in panel/*.cfg; do
    [ -f "$cfg" ] && cp "$cfg" "$seeds/fuzz_panel/"
done
# The sample flight, and the reader's fixtures (a short avionics log with
# gaps, bad cells and a truncated line; a plain log).
cp panel/sample-flight.csv tests/host/replay/fixtures/*.csv "$seeds/fuzz_flight_log/"
cp "$build"/bin/*.gau.res "$seeds/fuzz_res/"
for bmp in "$build"/art/*/*.bmp; do
    name=$(basename "$(dirname "$bmp")")_$(basename "$bmp")
    tail -c +15 "$bmp" >"$seeds/fuzz_dib/$name" # the DIB: a BMP file without its 14-byte file header
done
cp tests/host/core/bitmaps/*.bmp "$seeds/fuzz_dib/" # whole files of other depths, as other programs save them

# The targets run in a folder of their own (libFuzzer's job logs go there)
# where the scripts' relative paths (panel/panel.cfg) still lead to the
# project's files.
work=$build/work
mkdir -p "$work"
ln -sfn "$root/panel" "$work/panel"
ln -sfn "$root/tests" "$work/tests"

status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    echo "== $target: ${seconds} s"
    extra=()
    case $target in
        fuzz_script) extra+=(-dict="$root/tests/fuzz/script.dict") ;;
        fuzz_panel) extra+=(-dict="$root/tests/fuzz/panel.dict") ;;
        fuzz_flight_log) extra+=(-dict="$root/tests/fuzz/flight_log.dict") ;;
    esac
    if [ $long -eq 1 ]; then
        # Jobs side by side on one corpus, each for the whole time; one
        # that crashes stops and fails the run.
        extra+=(-jobs=$jobs -workers=$jobs -use_value_profile=1)
    fi
    rm -f "$work"/fuzz-*.log
    # The script target finds the modules beside itself (bin/).
    if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$build/bin/$target" "$corpus" "$seeds/$target" \
        -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 "${extra[@]}" \
        -artifact_prefix="$build/findings/$target-" -print_final_stats=1 >"$build/$target.log" 2>&1); then
        cat "$work"/fuzz-*.log >>"$build/$target.log" 2>/dev/null
        echo "$target FAILED: see $build/$target.log and $build/findings/"
        tail -n 40 "$build/$target.log"
        status=1
    else
        cat "$work"/fuzz-*.log >>"$build/$target.log" 2>/dev/null
        grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$target.log" | tail -n 2
    fi
    rm -f "$work"/fuzz-*.log
done
exit $status
