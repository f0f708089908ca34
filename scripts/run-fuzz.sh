#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run-fuzz.sh [seconds per target] [build folder]
# Builds the libFuzzer targets with clang 14 (instrumented, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target for the given time (default 60 s), all at
# once. Fails when any target reports a finding (crash, sanitizer report, leak, timeout); the
# input that caused it is kept in <build folder>/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
jobs=${KESTREL_BUILD_JOBS:-$(nproc)}
vectors=${KESTREL_VECTORS_DIR:-$(pwd)/../shared/vectors}
targets=(fuzz_engine_wav fuzz_frame_decoders fuzz_header_scan fuzz_mpeg_scan fuzz_playlist fuzz_inifile fuzz_tag_macro
         fuzz_disc_sheets fuzz_id3v2 fuzz_charset_detect)

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTREL_FUZZ=ON -DKESTREL_SANITIZE=address,undefined \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

corpus=$build/corpus
rm -rf "$corpus"
tests/fuzz/make_seeds.sh "$vectors" "$corpus"

# Longest input per target: whole frames plus tags for the file targets, a few KiB for text.
declare -A max_len=([fuzz_engine_wav]=12288 [fuzz_frame_decoders]=4200 [fuzz_header_scan]=16384
                    [fuzz_mpeg_scan]=16384 [fuzz_playlist]=4096 [fuzz_inifile]=4096 [fuzz_tag_macro]=2048
                    [fuzz_disc_sheets]=8192 [fuzz_id3v2]=8192 [fuzz_charset_detect]=4096)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen
logs=$build/logs
rm -rf "$logs"
mkdir -p "$logs"
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$build/findings/$t"
    "$build/bin/$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len="${max_len[$t]}" \
        -dict=tests/fuzz/kestrel.dict -artifact_prefix="$build/findings/$t/" -print_final_stats=1 \
        "$corpus/$t" >"$logs/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        summary=$(grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$logs/$t.log" | tail -2 | tr '\n' ' ' || true)
        echo "fuzz: $t: no finding ($summary)"
    else
        failed=1
        echo "fuzz: $t: FINDING, log $logs/$t.log, input in $build/findings/$t/"
        grep -E 'ERROR|SUMMARY|runtime error|fuzz_[a-z_]+:' "$logs/$t.log" | head -20 || true
    fi
done
exit $failed
