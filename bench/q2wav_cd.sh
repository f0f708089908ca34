#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of q2wav's CD output: `q2wav --cd` of a 48 kHz MP3 on one core against the two-step
# way (`mpg123 -w tmp.wav in.mp3 && sox tmp.wav -r 44100 -b 16 out.wav`), a 44.1 kHz MP3 with
# --cd against its plain conversion, and a disc folder of 20 MP3s at 44.1 kHz (70 minutes) with
# --disc -j 8, wall time, also with --loudness track and album.
#
#   bench/q2wav_cd.sh [--runs N] [--seconds S] [BUILD_DIR]
#
# The machine may be loaded by other work: the least of N runs (after one warm-up run) is
# printed. This is a measurement, not a test: nothing here fails on slow figures.
set -euo pipefail
. "$(dirname "$0")/options.sh"
q2wav="$(cd "$build" && pwd)/bin/q2wav"
[ -x "$q2wav" ] || { echo "no q2wav in $build/bin: build first" >&2; exit 2; }
for tool in sox lame mpg123 taskset bc; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "making material in $work" >&2
sox -n -r 48000 -c 2 -b 16 src48.wav synth "$seconds" pinknoise synth "$seconds" sine mix 200-3000 vol 0.5
sox src48.wav -r 44100 src44.wav
lame --quiet -b 192 src48.wav in48.mp3 &
lame --quiet -b 192 src44.wav in44.mp3 &
. "$here/album.sh"
make_album
rm -f src48.wav src44.wav
mkdir -p plain cd

# least_time <command...>: the least wall time in seconds of `runs` runs. With `before` set, that
# command runs before each run, outside the time.
least_time() {
    ${before:-true}
    "$@" >/dev/null 2>&1
    local best=""
    for _ in $(seq "$runs"); do
        local start end t
        ${before:-true}
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf '%.3f' "$best"
}

two_step() { mpg123 -q -w tmp.wav in48.mp3 && sox tmp.wav -r 44100 -b 16 out.wav; }
# Each disc run writes a new folder, as a user does; the last run's folder is removed before the
# time starts (removing 740 MB is not the converter's work).
disc_run() { "$q2wav" -j 8 --disc "$@" album/t*.mp3; }
export -f two_step disc_run
export q2wav

cd48=$(least_time taskset -c 0 "$q2wav" -f -j 1 --cd -o cd in48.mp3)
steps=$(least_time taskset -c 0 bash -c two_step)
cd44=$(least_time taskset -c 0 "$q2wav" -f -j 1 --cd -o cd in44.mp3)
plain44=$(least_time taskset -c 0 "$q2wav" -f -j 1 -o plain in44.mp3)
disc=$(before='rm -rf disc' least_time bash -c 'disc_run disc')
disc_image=$(before='rm -rf disc-image' least_time bash -c 'disc_run disc-image --image')
decode_only=$(least_time "$q2wav" -f -j 8 -o plain album/t*.mp3)
disc_track=$(before='rm -rf disc-track' least_time bash -c 'disc_run disc-track --loudness track')
disc_album=$(before='rm -rf disc-album' least_time bash -c 'disc_run disc-album --loudness album')

cmp -s <(tail -c +47 plain/in44.wav) <(tail -c +45 cd/in44.wav) && same=yes || same=no
echo "q2wav CD output, ${seconds} s files at 192 kbit/s; least of $runs runs ($(nproc) cores; $(mpg123 --version | awk '{ print $1, $2; exit }'), $(sox --version | sed 's/.*SoX v/sox /'))"
printf '| run | seconds | ratio | aim |\n|---|---|---|---|\n'
printf '| q2wav --cd, 48 kHz, one core | %s | %.2f of the two steps | <= 0.6 |\n' "$cd48" "$(echo "$cd48 / $steps" | bc -l)"
printf '| mpg123 -w tmp.wav && sox -r 44100 -b 16, one core | %s | 1.00 | |\n' "$steps"
printf '| q2wav --cd, 44.1 kHz, one core | %s | %.2f of plain | <= 1.1 |\n' "$cd44" "$(echo "$cd44 / $plain44" | bc -l)"
printf '| q2wav plain, 44.1 kHz, one core | %s | 1.00 | |\n' "$plain44"
printf '| q2wav --disc, 20 files, 70 min, -j 8 | %s | wall | < 2 s |\n' "$disc"
printf '| q2wav --disc --image, 20 files, 70 min, -j 8 | %s | wall | |\n' "$disc_image"
printf '| q2wav plain, the same 20 files, -j 8 | %s | wall | |\n' "$decode_only"
printf '| q2wav --disc --loudness track, -j 8 | %s | %.2f of --disc | <= 2.2 |\n' "$disc_track" "$(echo "$disc_track / $disc" | bc -l)"
printf '| q2wav --disc --loudness album, -j 8 | %s | %.2f of --disc | |\n' "$disc_album" "$(echo "$disc_album / $disc" | bc -l)"
printf '44.1 kHz --cd samples identical to the plain conversion: %s\n' "$same"
