#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of q2wav's disc folder: what `q2wav -q -j 8 --disc` of 20 MP3s (44.1 kHz, 210 s each:
# a 70-minute disc) writes and how long it takes, also with --image, --loudness track and
# --loudness album.
#
#   bench/disc.sh [--runs N] [BUILD_DIR]
#
# The bytes are write_bytes of /proc/PID/io (what reached the disk, after the disc's own fsync;
# a shell's entry sums over the children it waited for) and wchar (what the processes handed to
# write and pwrite), each against the size of the disc folder's files; the time is the least
# wall time of N runs, each into a new folder (the last one's removal is not timed). The
# material is made here, in a scratch folder under /var/tmp (a disk, so that the writes are
# counted), and removed at the end. Run it on two builds to compare them. A measurement, not a
# test: nothing here fails on slow figures.
set -euo pipefail
. "$(dirname "$0")/options.sh"
q2wav="$(cd "$build" && pwd)/bin/q2wav"
[ -x "$q2wav" ] || { echo "no q2wav in $build/bin: build first" >&2; exit 2; }
for tool in sox lame bc; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done

work=$(mktemp -d /var/tmp/disc-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "making material in $work" >&2
. "$here/album.sh"
make_album

# io <counter> <command...>: the command's (and its children's) figure of /proc/PID/io.
io() {
    local counter=$1
    shift
    bash -c '"$@" >/dev/null 2>&1; sync; awk "/^$0:/ { print \$2 }" /proc/$$/io' "$counter" "$@"
}

# row <name> <options...>: one line of the table.
row() {
    local name=$1
    shift
    rm -rf disc
    local disk written folder
    disk=$(io write_bytes "$q2wav" -q -j 8 --disc disc "$@" album/t*.mp3)
    folder=$(du -cb disc/* | tail -1 | cut -f1)
    rm -rf disc
    written=$(io wchar "$q2wav" -q -j 8 --disc disc "$@" album/t*.mp3)
    local best=""
    for _ in $(seq "$runs"); do
        rm -rf disc
        sync
        local start end t
        start=$(date +%s.%N)
        "$q2wav" -q -j 8 --disc disc "$@" album/t*.mp3 >/dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf '| %s | %s (%.3f ×) | %s (%.3f ×) | %s | %.3f |\n' "$name" "$disk" "$(echo "$disk / $folder" | bc -l)" \
        "$written" "$(echo "$written / $folder" | bc -l)" "$folder" "$best"
}

echo "q2wav -q -j 8 --disc of 20 MP3s of 210 s (70 minutes); least of $runs runs ($(nproc) cores)"
printf '| run | write_bytes | wchar | the folder'"'"'s files, bytes | seconds |\n|---|---|---|---|---|\n'
row "--disc"
row "--disc --image" --image
row "--disc --loudness track" --loudness track
row "--disc --loudness album" --loudness album
