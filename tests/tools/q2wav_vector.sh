#!/bin/sh
# SPDX-License-Identifier: MIT
# One compliance stream end to end: converted by q2wav (the engine through its exports, the
# playback thread and the WAV sink), then compared with its reference by vectorcheck.
#   q2wav_vector.sh <q2wav> <vectorcheck> <stream> <reference.pcm> [vectorcheck options...]
# Exit 77 (skipped) when the stream or its reference is missing.
set -u
q2wav=$1
vectorcheck=$2
stream=$3
reference=$4
shift 4
if [ ! -f "$stream" ] || [ ! -f "$reference" ]; then
    echo "skipped: $stream or $reference is missing"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$stream")
cp "$stream" "$work/$name" || exit 2
if ! "$q2wav" -j 1 -o "$work" "$work/$name"; then
    echo "q2wav failed on $stream"
    exit 1
fi
exec "$vectorcheck" "$@" --wav "$work/${name%.*}.wav" "$reference"
