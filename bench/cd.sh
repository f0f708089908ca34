#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of the CD stage's converter: a 48 kHz 16-bit stereo WAV file to CD audio with
# cdconvert (libsoxr high and very high quality, TPDF dither) against
# `sox in.wav -r 44100 -b 16 out.wav`, and a 44.1 kHz file (passed through) against copying it.
#
#   bench/cd.sh [--runs N] [--seconds S] [BUILD_DIR]
#
# Every command runs pinned to core 0; the medians of N runs (after one warm-up run) are
# printed with the ratios. This is a measurement, not a test: nothing here fails on slow figures.
set -euo pipefail
. "$(dirname "$0")/options.sh"
cdconvert="$(cd "$build" && pwd)/bin/cdconvert"
if [ ! -x "$cdconvert" ]; then
    echo "no cdconvert in $build/bin: build first (cmake --build $build --target cdconvert)" >&2
    exit 2
fi
for tool in sox taskset; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "making ${seconds}-second material" >&2
sox -n -r 48000 -c 2 -b 16 in48.wav synth "$seconds" pinknoise synth "$seconds" sine mix 200-3000 \
    tremolo 0.7 40 vol 0.5
sox in48.wav -r 44100 in44.wav

# median_time <command...>: the median wall time in seconds of `runs` runs on core 0.
median_time() {
    "$@" >/dev/null 2>&1
    local times=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        taskset -c 0 "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc -l)")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] }'
}

hq=$(median_time "$cdconvert" in48.wav out-hq.wav)
vhq=$(median_time "$cdconvert" in48.wav out-vhq.wav --vhq)
sox_time=$(median_time sox in48.wav -r 44100 -b 16 out-sox.wav)
pass=$(median_time "$cdconvert" in44.wav out44.wav)
copy=$(median_time cp in44.wav copy44.wav)

cmp -s <(tail -c +45 in44.wav) <(tail -c +45 out44.wav) && same=yes || same=no
echo "CD stage converter, ${seconds} s of 48 kHz 16-bit stereo, medians of $runs runs on one core ($(nproc) cores, $(sox --version | sed 's/.*SoX v/sox /'))"
printf '| conversion | seconds | ratio to sox |\n|---|---|---|\n'
printf '| cdconvert (soxr HQ) | %s | %.2f |\n' "$hq" "$(echo "$hq / $sox_time" | bc -l)"
printf '| cdconvert (soxr VHQ) | %s | %.2f |\n' "$vhq" "$(echo "$vhq / $sox_time" | bc -l)"
printf '| sox -r 44100 -b 16 | %s | 1.00 |\n' "$sox_time"
printf '44.1 kHz file passed through: %s s (copying it: %s s; samples identical: %s)\n' "$pass" "$copy" "$same"
