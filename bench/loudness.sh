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
# conversion. Then q2wav itself on the same file, in wall and CPU time, on one core, two, four
# and all: --loudness track against the same conversion without it, in WAV and in CD format, and
# --loudness album on the one file (measured, then decoded again to be written). A measurement,
# not a test: nothing here fails on slow figures.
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
command -v perf >/dev/null 2>&1 || { echo "perf is needed (Debian package linux-perf)" >&2; exit 2; }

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

# q2wav_time <cores> <options...>: "WALL CPU", the medians in ms of `runs` conversions of
# input.mp3 pinned to those cores (CPU: perf's task-clock of q2wav and its worker, finer than the
# kernel's 10 ms ticks; the worker measures on a second thread where it has a second core).
mkdir -p q2wav-out
q2wav_time() {
    local cores=$1
    shift
    taskset -c "$cores" "$q2wav" -f -o q2wav-out "$@" input.mp3 >/dev/null
    : >times
    for ((run = 0; run < runs; run++)); do
        local start end
        start=$(date +%s%N)
        perf stat -x, -e task-clock -o cpu taskset -c "$cores" "$q2wav" -f -o q2wav-out "$@" input.mp3 >/dev/null
        end=$(date +%s%N)
        echo "$(((end - start) / 1000000)) $(awk -F, '/task-clock/ { print $1 }' cpu)" >>times
    done
    echo "$(awk '{ print $1 }' times | median) $(awk '{ print $2 }' times | median)"
}
echo
echo "q2wav on the same file, medians of $runs runs (wall and CPU time in ms):"
echo
echo "| q2wav | cores | wall ms | CPU ms | wall × without loudness | CPU × without loudness |"
echo "|---|---|---|---|---|---|"
all=0-$(($(nproc) - 1))
for cores in 0 0-1 0-3 "$all"; do
    read -r plain_wall plain_cpu <<<"$(q2wav_time "$cores")"
    read -r track_wall track_cpu <<<"$(q2wav_time "$cores" --loudness track)"
    read -r album_wall album_cpu <<<"$(q2wav_time "$cores" --loudness album)"
    read -r cd_wall cd_cpu <<<"$(q2wav_time "$cores" --cd)"
    read -r cdt_wall cdt_cpu <<<"$(q2wav_time "$cores" --cd --loudness track)"
    awk -v k="$cores" -v pw="$plain_wall" -v pc="$plain_cpu" -v tw="$track_wall" -v tc="$track_cpu" \
        -v aw="$album_wall" -v ac="$album_cpu" -v cw="$cd_wall" -v cc="$cd_cpu" -v ctw="$cdt_wall" -v ctc="$cdt_cpu" '
        function row(name, w, c, bw, bc) { printf "| %s | %s | %d | %d | %.2f | %.2f |\n", name, k, w, c, w / bw, c / bc }
        BEGIN {
            row("plain", pw, pc, pw, pc)
            row("--loudness track", tw, tc, pw, pc)
            row("--loudness album, one file (measured, then decoded again)", aw, ac, pw, pc)
            row("--cd", cw, cc, cw, cc)
            row("--cd --loudness track", ctw, ctc, cw, cc) }'
done
echo
echo "Aims: q2wav --loudness track at most 2.5 times the CPU time of the same conversion without it on one"
echo "core, and at most 1.5 times its wall time with a second core (0-1)."
