#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark: the time the engine's open spends on its pass over a long file's frame headers.
#
#   bench/open_scan.sh [--runs N] [--minutes M] [BUILD_DIR...]
#
# Makes an M-minute (60 unless told) variable bit rate stream without an information frame
# (lame -V2 -t, five-minute pieces joined), so that the frame index must cover every frame, and
# times MPEG_Open with MPEG_GetLength on it N times (25 unless told) with each build's
# libquiver2.so (the file in the page cache), printing the median and the fastest in
# milliseconds and the length the engine gives. Several build folders compare builds against each
# other. This is a measurement, not a test: nothing here fails on slow figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=25
minutes=60
builds=()
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    -h | --help) sed -n '2,12p' "$0"; exit 0 ;;
    *) builds+=("$(cd "$1" && pwd)"); shift ;;
    esac
done
[ ${#builds[@]} -gt 0 ] || builds=("$root/build")
for tool in sox lame cc; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/install-packages.sh)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "making a ${minutes}-minute stream" >&2
sox -n -r 44100 -c 2 -b 16 piece.wav synth 300 pinknoise synth 300 sine mix 200-3000 tremolo 0.7 40 vol 0.5
lame --quiet -V2 -t piece.wav piece.mp3
: >long.mp3
for _ in $(seq $(((minutes + 4) / 5))); do cat piece.mp3 >>long.mp3; done

cat >open_time.c <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include "quiver2.h"
static int compare(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}
int main(int argc, char **argv) {
    const int runs = atoi(argv[2]);
    double *ms = calloc((size_t)runs, sizeof *ms);
    int32_t length = 0;
    MPEG_Init();
    for (int i = 0; i < runs; ++i) {
        struct timespec t0, t1;
        MPEG_SetInputFilename(argv[1]);
        clock_gettime(CLOCK_MONOTONIC, &t0);
        if (MPEG_Open() != 0) return 1;
        length = MPEG_GetLength();
        clock_gettime(CLOCK_MONOTONIC, &t1);
        MPEG_Close();
        ms[i] = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
    }
    MPEG_Deinit();
    qsort(ms, (size_t)runs, sizeof *ms, compare);
    printf("%8.2f %8.2f %10d\n", ms[runs / 2], ms[0], length);
    return 0;
}
C
printf '%-40s %8s %8s %10s\n' "build (${minutes} min, $(($(stat -c %s long.mp3) / 1048576)) MiB)" "median" "fastest" "length ms"
for build in "${builds[@]}"; do
    cc -O2 -I"$root/engine/include" -o open_time open_time.c -L"$build/bin" -lquiver2 -Wl,-rpath,"$build/bin"
    ./open_time long.mp3 1 >/dev/null # the file into the page cache
    printf '%-40s %s\n' "$build" "$(./open_time long.mp3 "$runs")"
done
