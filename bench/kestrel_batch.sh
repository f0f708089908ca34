#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark: Kestrel's batch conversion against q2wav -j with the same number of songs at once.
#
#   bench/kestrel_batch.sh [--jobs N] [--songs S] [--seconds L] [--runs R] [--no-single] [BUILD_DIR]
#
# Makes S songs of L seconds (default 20 songs of 180 s, 128 kbit/s joint stereo, music-like
# material made with sox and lame; the first 20 each different, the rest copies of them), then
# times R runs (default 5) of `q2wav -j N` and of the window's batch with N songs at once
# (kestrel_batch_driver: the main window offscreen, the song list filled, 轉全部歌曲, until the
# completion message), and of the window's batch in its own process (N = 1) once, unless
# --no-single. Prints the medians, the ratio and the longest time the window's event loop did not
# answer; the aim is a ratio of at most 1.3 for long songs, 2 for thousands of short ones (S=10000
# L=1). Checks that both give the same WAV files. A measurement, not a test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
jobs=8
songs=20
seconds=180
runs=5
single=1
build="$root/build"
while [ $# -gt 0 ]; do
    case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --songs) songs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-single) single=0; shift ;;
    -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
    esac
done
build=$(cd "$build" 2>/dev/null && pwd || echo "$build")
q2wav="$build/bin/q2wav"
driver="$build/bin/kestrel_batch_driver"
for program in "$q2wav" "$driver" "$build/bin/kestrel-worker"; do
    if [ ! -x "$program" ]; then
        echo "no $(basename "$program") in $build/bin: build first (cmake --build $build)" >&2
        exit 2
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/music"
echo "making $songs songs of $seconds s" >&2
distinct=$((songs < 20 ? songs : 20))
for i in $(seq -w 1 "$songs"); do
    n=$((10#$i))
    if [ "$n" -gt "$distinct" ]; then
        # Thousands of songs: sox and lame would take longer than the conversions.
        cp "$work/music/song$(printf "%0${#i}d" $(((n - 1) % distinct + 1))).mp3" "$work/music/song$i.mp3"
        continue
    fi
    # Each song its own: the sweep and the tremolo change with the number.
    sox -n -r 44100 -c 2 -b 16 "$work/source.wav" synth "$seconds" pinknoise synth "$seconds" sine \
        mix $((150 + 20 * n))-$((2000 + 100 * n)) tremolo 0.$((n % 9 + 1)) 40 vol 0.5
    lame --quiet -b 128 -m j "$work/source.wav" "$work/music/song$i.mp3"
done
rm -f "$work/source.wav"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

time_q2wav() {
    rm -rf "$work/q2wav" && mkdir "$work/q2wav"
    local start end
    start=$(date +%s.%N)
    "$q2wav" -j "$jobs" -o "$work/q2wav" "$work"/music/*.mp3 >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

time_kestrel() { # <songs at once>: "seconds longest-pause-ms"
    rm -rf "$work/kestrel" && mkdir "$work/kestrel"
    "$driver" "$work/music" "$work/kestrel" "$1" 2>/dev/null
}

q2=() ; ks=() ; pauses=()
for run in $(seq 1 "$runs"); do
    q2+=("$(time_q2wav)")
    read -r took pause < <(time_kestrel "$jobs")
    ks+=("$took") ; pauses+=("$pause")
done
for wav in "$work"/q2wav/*.wav; do
    cmp -s "$wav" "$work/kestrel/$(basename "$wav")" || { echo "different WAV: $(basename "$wav")" >&2; exit 1; }
done
q2m=$(printf '%s\n' "${q2[@]}" | median)
ksm=$(printf '%s\n' "${ks[@]}" | median)
pausem=$(printf '%s\n' "${pauses[@]}" | median)
printf '%d songs of %d s, %d at once, median of %d runs (same WAV files, byte for byte)\n' \
    "$songs" "$seconds" "$jobs" "$runs"
printf '  q2wav -j %-3d %7.3f s\n' "$jobs" "$q2m"
printf '  Kestrel, %-3d %7.3f s   (%.2f x q2wav; window unanswered at most %d ms)\n' "$jobs" "$ksm" \
    "$(echo "$ksm / $q2m" | bc -l)" "$pausem"
if [ "$single" = 1 ]; then
    read -r one _ < <(time_kestrel 1)
    printf '  Kestrel, 1   %7.3f s   (%.2f x q2wav, one run)\n' "$one" "$(echo "$one / $q2m" | bc -l)"
fi
