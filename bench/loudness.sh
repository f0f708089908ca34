#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark: what loudness matching costs on top of a conversion.
#
#   bench/loudness.sh [--runs N] [--seconds S] [BUILD_DIR]
#
# Makes a 5-minute 44.1 kHz stereo MP3 (the material of bench/run.sh, lame 128 kbit/s joint
# stereo) and times build/bin/loudness_bench on it: the plain conversion (the engine's file
# decoder writing the WAV file) against Track mode (decode to floats in memory, measure with
# libebur128, gain, quantise, write), on one core and with the measurement on four threads,
# with and without a true-peak pass. Prints the medians of N runs and the ratios to the plain
# conversion. Then q2wav itself on the same file, on one core, four and all: --loudness track
# against the same conversion without it, in WAV and in CD format, and --loudness album on the one
# file (measured, then decoded again to be written: about what Track mode would cost if it decoded
# twice instead of keeping the floats in memory). A measurement, not a test: nothing here fails on slow figures.
set -euo pipefail
. "$(dirname "$0")/options.sh"
bench="$build/bin/loudness_bench"
q2wav="$(cd "$build" && pwd)/bin/q2wav"
if [ ! -x "$bench" ] || [ ! -x "$q2wav" ]; then
    echo "no loudness_bench or q2wav in $build/bin: build first (cmake --build $build --target loudness_bench q2wav)" >&2
    exit 2
fi
for tool in sox lame taskset; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "making ${seconds}-second material" >&2
sox -n -r 44100 -c 2 -b 16 source.wav synth "$seconds" pinknoise synth "$seconds" sine mix 200-3000 \
    tremolo 0.7 40 vol 0.5
lame --quiet -b 128 -m j source.wav input.mp3
rm source.wav

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure <label> <cores> <mode> [target threads]: median of each figure the program prints.
declare -A total
table="| conversion | cores | total ms | decode ms | analysis ms | true-peak pass ms | gain, quantise, write ms | × plain |
|---|---|---|---|---|---|---|---|"
measure() {
    local label=$1 cores=$2
    shift 2
    taskset -c "$cores" "$bench" input.mp3 out.wav "$@" >/dev/null # warm-up
    : >figures
    for ((run = 0; run < runs; run++)); do
        taskset -c "$cores" "$bench" input.mp3 out.wav "$@" | head -1 >>figures
    done
    field() { awk -v key="$1" '{ for (i = 1; i < NF; i++) if ($i == key) print $(i + 1) }' figures | median; }
    local t
    t=$(field total_ms)
    total[$label]=$t
    local ratio=""
    [ -n "${total[plain]:-}" ] && ratio=$(awk -v a="$t" -v b="${total[plain]}" 'BEGIN { printf "%.2f", a / b }')
    local row="| $label | $cores | $t | $(field decode_ms) | $(field analyse_ms) | $(field true_peak_ms) | $(field apply_write_ms) | $ratio |"
    echo "$row" >&2
    table+=$'\n'"$row"
}

measure plain 0 plain
measure "decode to floats in memory only" 0 floats
measure "track" 0 track -18 1
measure "track, 4 threads" 0-3 track -18 4
measure "track, true peak always" 0 track-tp -18 1
measure "track, true peak always, 4 threads" 0-3 track-tp -18 4
# A target above the material's loudness: the gain comes near full scale, so the true peak is
# measured in a second pass and caps the gain.
measure "track -6 LUFS, true-peak pass" 0 track -6 1
measure "track -6 LUFS, true-peak pass, 4 threads" 0-3 track -6 4
measure "two passes of decoding" 0 two-pass -18 1

cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
echo
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'). CPU: ${cpu:-unknown} ($(nproc) cores). Medians of $runs runs after one warm-up."
echo "Material: ${seconds} s, 44.1 kHz stereo, lame 128 kbit/s. libebur128 $(dpkg-query -W -f='${Version}' libebur128-1 2>/dev/null || echo '?')."
echo
echo "$table"
echo
# The file decoder's capture keeps the 16-bit and the float output in growing vectors; a
# conversion handed the floats block by block would not pay for that.
awk -v t="${total[track]}" -v p="${total[plain]}" -v f="${total[track, 4 threads]}" \
    -v c="${total[decode to floats in memory only]}" 'BEGIN {
    printf "Aim: Track mode at most 2.2 times the plain conversion: %.2f on one core, %.2f with four threads measuring.\n", t / p, f / p
    printf "Less the capture of floats in memory (%.0f ms over plain): %.2f and %.2f.\n", c - p, (t - c + p) / p, (f - c + p) / p }'

# q2wav_time <cores> <options...>: the median wall time in ms of `runs` conversions of input.mp3
# pinned to those cores (the worker measures a kept track on the cores it may use).
mkdir -p q2wav-out
q2wav_time() {
    local cores=$1
    shift
    taskset -c "$cores" "$q2wav" -f -o q2wav-out "$@" input.mp3 >/dev/null
    for ((run = 0; run < runs; run++)); do
        local start end
        start=$(date +%s%N)
        taskset -c "$cores" "$q2wav" -f -o q2wav-out "$@" input.mp3 >/dev/null
        end=$(date +%s%N)
        echo $(((end - start) / 1000000))
    done | median
}
echo
echo "q2wav on the same file, medians of $runs runs:"
echo
echo "| q2wav | cores | ms | × the same without loudness |"
echo "|---|---|---|---|"
all=0-$(($(nproc) - 1))
for cores in 0 0-3 "$all"; do
    plain_ms=$(q2wav_time "$cores")
    track_ms=$(q2wav_time "$cores" --loudness track)
    album_ms=$(q2wav_time "$cores" --loudness album)
    cd_ms=$(q2wav_time "$cores" --cd)
    cd_track_ms=$(q2wav_time "$cores" --cd --loudness track)
    awk -v k="$cores" -v p="$plain_ms" -v t="$track_ms" -v a="$album_ms" -v c="$cd_ms" -v ct="$cd_track_ms" 'BEGIN {
        printf "| plain | %s | %d | 1.00 |\n", k, p
        printf "| --loudness track (floats kept in memory) | %s | %d | %.2f |\n", k, t, t / p
        printf "| --loudness album, one file (measured, then decoded again) | %s | %d | %.2f |\n", k, a, a / p
        printf "| --cd | %s | %d | 1.00 |\n", k, c
        printf "| --cd --loudness track | %s | %d | %.2f |\n", k, ct, ct / c }'
done
echo
echo "Aim: q2wav --loudness track at most 2.2 times the same conversion without it."
