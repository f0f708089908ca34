#!/bin/sh
# SPDX-License-Identifier: MIT
# Damaged, illegal and unusual streams through q2wav: nothing crashes or hangs, a stream whose
# reference holds audio converts to audio, and a stream that q2wav refuses leaves no WAV file.
# (The references come from another decoder: an empty one is not proof that a stream holds no
# audio, so such a stream may convert or be refused.)
#   q2wav_robustness.sh <q2wav> <robustness folder>
set -u
q2wav=$1
folder=$2
if [ ! -d "$folder" ]; then
    echo "skipped: $folder is missing"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$folder"/*.bit "$work"/ 2>/dev/null || { echo "skipped: no streams in $folder"; exit 77; }
timeout 120 "$q2wav" -j 4 -o "$work" "$work"/*.bit >"$work/report.txt" 2>"$work/errors.txt"
code=$?
if [ $code -ne 0 ] && [ $code -ne 1 ]; then
    echo "q2wav ended with $code"
    cat "$work/errors.txt"
    exit 1
fi
status=0
for stream in "$work"/*.bit; do
    name=$(basename "$stream" .bit)
    wav="$work/$name.wav"
    if [ -s "$folder/$name.pcm" ]; then
        if [ ! -s "$wav" ]; then
            echo "$name: expected audio, got none: $(grep "$name" "$work/errors.txt")"
            status=1
        fi
    fi
    if grep -q "^q2wav: $stream:" "$work/errors.txt" && [ -e "$wav" ]; then
        echo "$name: refused, yet a WAV file was left"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$(grep -c samples "$work/report.txt") streams converted, the others refused"
exit $status
