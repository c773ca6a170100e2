#!/usr/bin/env bash
# Builds the libFuzzer targets in build/fuzz with clang and runs each for a
# short time (FUZZ_SECONDS, default 20) on a seed corpus made from the
# project's own files: the scenario scripts, the built modules' .res files
# and their bitmaps, and the panel configurations (ours and the test
# aircraft's). Exits non-zero when a
# target finds a crash; the crashing input is left in build/fuzz/findings.
#
#   tests/fuzz/run-fuzz.sh                 # 20 s each
#   FUZZ_SECONDS=3600 tests/fuzz/run-fuzz.sh fuzz_res   # one target, an hour
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=$root/build/fuzz
seconds=${FUZZ_SECONDS:-20}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_script fuzz_res fuzz_dib fuzz_panel)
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
mkdir -p "$seeds/fuzz_script" "$seeds/fuzz_res" "$seeds/fuzz_dib" "$seeds/fuzz_panel" "$build/findings"
cp tests/scripts/*.txt "$seeds/fuzz_script/"
cp "tests/aircraft/SIM/Aircraft/Velko Trainer/panel/panel.cfg" "$seeds/fuzz_panel/aircraft.cfg"
for cfg in panel/*.cfg; do
    [ -f "$cfg" ] && cp "$cfg" "$seeds/fuzz_panel/"
done
cp "$build"/bin/*.gau.res "$seeds/fuzz_res/"
for bmp in "$build"/art/*/*.bmp; do
    name=$(basename "$(dirname "$bmp")")_$(basename "$bmp")
    tail -c +15 "$bmp" >"$seeds/fuzz_dib/$name" # the DIB: a BMP file without its 14-byte file header
done

status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    echo "== $target: ${seconds} s"
    # The script target finds the modules beside itself (bin/).
    if ! ASAN_OPTIONS=detect_leaks=1 "$build/bin/$target" "$corpus" "$seeds/$target" \
        -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$build/findings/$target-" -print_final_stats=1 2>"$build/$target.log"; then
        echo "$target FAILED: see $build/$target.log and $build/findings/"
        tail -n 40 "$build/$target.log"
        status=1
    else
        grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$target.log" | tail -n 2
    fi
done
exit $status
