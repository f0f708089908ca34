#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of the conversion pipeline: what `q2wav --cd` writes and how long it takes, and how
# much memory a worker needs for long files with loudness matching.
#
#   bench/pipeline.sh [--runs N] [--seconds S] [BUILD_DIR]
#
# Makes a 48 kHz MP3 of S seconds (default 300) and converts it with `q2wav -j 1 --cd` on one
# core: the bytes its processes wrote (write_bytes of /proc/PID/io, which a shell's own entry
# sums over the children it waited for) against the size of the CD file, and the least wall
# time of N runs against `mpg123 -w` followed by `sox ... rate -v` on the same core. Then the
# peak memory (largest resident set of any process, /usr/bin/time -v) of `q2wav -j 1 --cd
# --loudness track` and `album` on MP3 files of 1, 10, 30 and 60 minutes. The material is made
# here, in a scratch folder under /var/tmp (a disk, so that the writes are counted), and removed
# at the end. A measurement, not a test: nothing here fails on slow figures.
set -euo pipefail
. "$(dirname "$0")/options.sh"
q2wav="$(cd "$build" && pwd)/bin/q2wav"
[ -x "$q2wav" ] || { echo "no q2wav in $build/bin: build first" >&2; exit 2; }
for tool in sox lame mpg123 taskset bc /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d /var/tmp/pipeline-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# make_mp3 <name> <seconds> <rate>: pink noise and a tone sweep, 192 kbit/s.
make_mp3() {
    sox -n -r "$3" -c 2 -b 16 "$1.wav" synth "$2" pinknoise synth "$2" sine mix 200-3000 vol 0.5
    lame --quiet -b 192 "$1.wav" "$1.mp3"
    rm "$1.wav"
}
echo "making material in $work" >&2
make_mp3 in48 "$seconds" 48000

# written_bytes <command...>: the bytes the command and its children sent to the disk.
written_bytes() {
    bash -c '"$@" >/dev/null 2>&1; sync; awk "/^write_bytes/ { print \$2 }" /proc/$$/io' bytes "$@"
}

least_time() {
    "$@" >/dev/null 2>&1
    local best=""
    for _ in $(seq "$runs"); do
        local start end t
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf '%.3f' "$best"
}

two_step() { mpg123 -q -w tmp.wav in48.mp3 && sox tmp.wav -b 16 out.wav rate -v 44100; }
export -f two_step

mkdir -p cd
rm -f cd/in48.wav
wrote=$(written_bytes taskset -c 0 "$q2wav" -f -j 1 --cd -o cd in48.mp3)
size=$(stat -c %s cd/in48.wav)
cd48=$(least_time taskset -c 0 "$q2wav" -f -j 1 --cd -o cd in48.mp3)
steps=$(least_time taskset -c 0 bash -c two_step)

echo "q2wav --cd of a ${seconds} s 48 kHz MP3 at 192 kbit/s, one core; least of $runs runs ($(nproc) cores)"
printf '| run | figure | ratio |\n|---|---|---|\n'
printf '| bytes written by q2wav --cd | %s | %.3f of the CD file (%s bytes) |\n' "$wrote" "$(echo "$wrote / $size" | bc -l)" "$size"
printf '| q2wav --cd, seconds | %s | %.2f of the two steps |\n' "$cd48" "$(echo "$cd48 / $steps" | bc -l)"
printf '| mpg123 -w && sox rate -v, seconds | %s | 1.00 |\n' "$steps"

echo
echo "peak memory of one worker, q2wav -j 1 --cd --loudness MODE, 44.1 kHz MP3 files"
printf '| minutes | track: MiB | album: MiB | track: seconds | album: seconds |\n|---|---|---|---|---|\n'
for minutes in 1 10 30 60; do
    make_mp3 "long$minutes" $((minutes * 60)) 44100
    row="| $minutes"
    times=""
    for mode in track album; do
        rm -rf out && mkdir out
        start=$(date +%s.%N)
        kib=$(/usr/bin/time -v "$q2wav" -f -j 1 --cd --loudness "$mode" -o out "long$minutes.mp3" 2>&1 >/dev/null |
            awk '/Maximum resident set size/ { print $6 }')
        end=$(date +%s.%N)
        row="$row | $(echo "scale=1; $kib / 1024" | bc -l)"
        times="$times | $(printf '%.2f' "$(echo "$end - $start" | bc -l)")"
    done
    echo "$row$times |"
    rm -f "long$minutes.mp3"
done
