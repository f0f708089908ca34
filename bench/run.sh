#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark: q2wav against mpg123 -w and ffmpeg, each decoding to a WAV file on one core.
#
#   bench/run.sh [--runs N] [--seconds S] [--core C] [--tier NAME] [--record] [BUILD_DIR]
#
# Makes its material with sox, lame and twolame (5-minute files: 128 kbit/s CBR joint stereo,
# VBR -V2, 320 kbit/s, Layer II 192 kbit/s, MPEG-2 22.05 kHz), installs mpg123 and ffmpeg
# with apt-get when they are missing, times every decoder several times on each file, pinned to
# core C (0 unless told), and prints the medians of the CPU time (user + system, of the process
# and its children), the ratios ours/theirs and the peak memory. CPU time rather than wall time,
# so that other work on the machine moves the figures less. --tier caps the engine's kernel tier
# (QUIVER2_KERNEL_TIER: avx512, avx2, sse2, plain) to time the tiers against each other.
# --record also writes the table into bench/RESULTS.md, as its first section. This is a
# measurement, not a test: nothing here fails on slow figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=5
seconds=300
core=0
tier=
record=0
build="$root/build"
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --tier) tier=$2; shift 2 ;;
    --record) record=1; shift ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
    esac
done
build=$(cd "$build" 2>/dev/null && pwd || echo "$build")
q2wav="$build/bin/q2wav"
if [ ! -x "$q2wav" ]; then
    echo "no q2wav in $build/bin: build first (cmake --build $build)" >&2
    exit 2
fi

missing=()
for tool in sox lame twolame mpg123 ffmpeg taskset cc; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
    packages=()
    for tool in "${missing[@]}"; do
        case $tool in
        taskset) packages+=(util-linux) ;;
        cc) packages+=(gcc) ;;
        *) packages+=("$tool") ;;
        esac
    done
    echo "installing ${packages[*]}" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Music-like material: pink noise shaped by a slow tremolo, with a tone sweep on top.
echo "making ${seconds}-second material" >&2
sox -n -r 44100 -c 2 -b 16 source44.wav synth "$seconds" pinknoise synth "$seconds" sine mix 200-3000 \
    tremolo 0.7 40 vol 0.5
sox source44.wav -r 22050 source22.wav
lame --quiet -b 128 -m j source44.wav cbr128.mp3
lame --quiet -V2 source44.wav vbr-v2.mp3
lame --quiet -b 320 source44.wav cbr320.mp3
twolame --quiet -b 192 source44.wav layer2-192.mp2
lame --quiet -b 64 source22.wav mpeg2-22k.mp3
files=(cbr128.mp3 vbr-v2.mp3 cbr320.mp3 layer2-192.mp2 mpeg2-22k.mp3)

# The timer: runs a command and prints its CPU seconds (user + system, children included) and
# its peak kilobytes, from getrusage, which counts to the microsecond (GNU time rounds to 10 ms).
cat >cputime.c <<'C'
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char **argv) {
    (void)argc;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    printf("%.4f %ld\n", usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6, usage.ru_maxrss);
    return 0;
}
C
cc -O2 -o cputime cputime.c

# run_once <label> <command...>: CPU seconds and peak kilobytes of one run on the chosen core.
run_once() {
    shift
    taskset -c "$core" ./cputime "$@"
}

# median of the numbers on stdin
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

decode() { # <decoder> <file>
    local name=${2%.*}
    case $1 in
    q2wav) run_once q2wav env ${tier:+QUIVER2_KERNEL_TIER=$tier} "$q2wav" --force -j 1 -o "$work" "$2" ;;
    mpg123) run_once mpg123 mpg123 -q -w "$name-mpg123.wav" "$2" ;;
    ffmpeg) run_once ffmpeg ffmpeg -nostdin -loglevel error -threads 1 -y -i "$2" "$name-ffmpeg.wav" ;;
    esac
}

decoders=(q2wav mpg123 ffmpeg)
declare -A ratios
table="| file | q2wav CPU s | mpg123 CPU s | ffmpeg CPU s | q2wav/mpg123 | q2wav/ffmpeg | peak MiB q2wav / mpg123 / ffmpeg |
|---|---|---|---|---|---|---|"
for file in "${files[@]}"; do
    declare -A time memory
    for decoder in "${decoders[@]}"; do
        decode "$decoder" "$file" >/dev/null # warm the caches
        : >"times-$decoder"
        : >"memory-$decoder"
        for ((run = 0; run < runs; run++)); do
            read -r seconds_used peak < <(decode "$decoder" "$file")
            echo "$seconds_used" >>"times-$decoder"
            echo "$peak" >>"memory-$decoder"
        done
        time[$decoder]=$(median <"times-$decoder")
        memory[$decoder]=$(median <"memory-$decoder")
    done
    ratio_mpg123=$(awk -v a="${time[q2wav]}" -v b="${time[mpg123]}" 'BEGIN { printf "%.2f", a / b }')
    ratio_ffmpeg=$(awk -v a="${time[q2wav]}" -v b="${time[ffmpeg]}" 'BEGIN { printf "%.2f", a / b }')
    mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
    ratios[$file]=$ratio_mpg123
    row="| $file | ${time[q2wav]} | ${time[mpg123]} | ${time[ffmpeg]} | $ratio_mpg123 | $ratio_ffmpeg | $(mib "${memory[q2wav]}") / $(mib "${memory[mpg123]}") / $(mib "${memory[ffmpeg]}") |"
    echo "$row" >&2
    table+=$'\n'"$row"
    unset time memory
done

cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
versions="mpg123 $(mpg123 --version 2>/dev/null | awk '{ print $2; exit }'), ffmpeg $(ffmpeg -version 2>/dev/null | awk 'NR == 1 { print $3 }')"
summary="Date: $(date -u '+%Y-%m-%d %H:%M UTC'). CPU: ${cpu:-unknown} ($(nproc) cores; every decoder pinned to core $core with taskset); engine kernels: ${tier:-the best tier there is}.
Material: ${seconds} s of pink noise with a sweep, encoded by $(lame --version | head -1 | sed 's/ (.*//'), twolame.
Medians of $runs runs (after one warm-up run) of CPU time (user + system) decoding into a WAV file; peak resident memory from getrusage.
Compared with: $versions."
# The aim: on the 128 kbit/s, VBR, 320 kbit/s and MPEG-2 22 kHz files at most 0.6 times the CPU
# time of mpg123.
verdict=$(awk -v a="${ratios[cbr128.mp3]}" -v b="${ratios[vbr-v2.mp3]}" -v c="${ratios[cbr320.mp3]}" \
    -v d="${ratios[mpeg2-22k.mp3]}" 'BEGIN {
    printf "Aim: q2wav at most 0.6 times the CPU time of mpg123 on cbr128, vbr-v2, cbr320 and mpeg2-22k: %.2f, %.2f, %.2f and %.2f, %s.",
        a, b, c, d, (a <= 0.6 && b <= 0.6 && c <= 0.6 && d <= 0.6) ? "met" : "not met" }')
echo
echo "$summary"
echo
echo "$table"
echo
echo "$verdict"
if [ "$record" = 1 ]; then
    # The table replaces the file's first section; the sections after it (from the first "## "
    # heading on) stay as they are.
    results="$here/RESULTS.md"
    {
        echo "# Decoding speed: q2wav against mpg123 and ffmpeg"
        echo
        echo "Made by \`bench/run.sh --record\`. $summary"
        echo
        echo "$table"
        echo
        echo "$verdict"
        echo
        echo "q2wav runs the engine through its exports: one worker process, the engine's playback thread"
        echo "decoding into the WAV sink, and a caller polling for the end, all on the one core."
        if [ -f "$results" ]; then
            echo
            awk 'found || /^## / { found = 1; print }' "$results"
        fi
    } >"$work/RESULTS.md"
    mv "$work/RESULTS.md" "$results"
    echo "written to $results" >&2
fi
