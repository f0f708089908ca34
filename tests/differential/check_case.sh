#!/bin/sh
# SPDX-License-Identifier: MIT
# One file of the differential corpus: converted by q2wav, then compared by wavdiff with its
# reference decoding (and the source signal where the case says so).
#   check_case.sh <q2wav> <wavdiff> <corpus folder> <case>
# Exit 77 (skipped) when the corpus could not be made (a tool is missing).
set -u
q2wav=$1
wavdiff=$2
corpus=$3
name=$4
args=$corpus/$name.args
if [ ! -f "$args" ]; then
    echo "skipped: $args is missing (the corpus was not made)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input=$(head -n 1 "$args")
"$q2wav" -j 1 -o "$work" "$input"
status=$?
decoded=$work/$(basename "${input%.*}").wav
if [ ! -f "$decoded" ]; then
    echo "q2wav made no WAV file (exit status $status)"
    exit 1
fi
# The options, one a line, become the arguments (no line holds a space of its own).
set --
while IFS= read -r line; do
    set -- "$@" "$line"
done <<LINES
$(tail -n +2 "$args")
LINES
"$wavdiff" "$decoded" "$@"
result=$?
[ "$status" -eq 0 ] || { echo "q2wav exit status $status"; exit 1; }
exit $result
