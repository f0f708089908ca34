#!/bin/sh
# SPDX-License-Identifier: MIT
# Files of the differential corpus converted one after the other in one process, each compared
# byte for byte with the same file converted alone (q2wav gives each file a process of its own).
#   batch_check.sh <batch_convert> <q2wav> <wavdiff> <corpus folder> <case>...
# Exit 77 (skipped) when the corpus could not be made.
set -u
batch=$1
q2wav=$2
wavdiff=$3
corpus=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/batch" "$work/alone"
inputs=
for name in "$@"; do
    if [ ! -f "$corpus/$name.args" ]; then
        echo "skipped: $corpus/$name.args is missing (the corpus was not made)"
        exit 77
    fi
    inputs="$inputs $(head -n 1 "$corpus/$name.args")"
done
# shellcheck disable=SC2086 # corpus paths hold no spaces
"$batch" "$work/batch" $inputs || exit 1
# shellcheck disable=SC2086
"$q2wav" -o "$work/alone" $inputs >/dev/null || exit 1
status=0
for input in $inputs; do
    wav=$(basename "${input%.*}").wav
    if cmp -s "$work/alone/$wav" "$work/batch/$wav"; then
        echo "$wav: identical"
    else
        echo "$wav: differs from the file converted alone:"
        "$wavdiff" --tolerance 0 "$work/batch/$wav" "$work/alone/$wav" | sed 's/^/    /'
        status=1
    fi
done
exit $status
