#!/bin/sh
# SPDX-License-Identifier: MIT
# Regenerates the code trees from the ISO tables and compares them with the checked-in file.
#   check_generated.sh <python> <generator> <iso-tables folder> <checked-in file> <scratch file>
# Exit 77 (skipped) when the tables are not there.
python=$1 generator=$2 tables=$3 checked_in=$4 output=$5
if [ ! -f "$tables/huffman.tsv" ]; then
    echo "skipped: $tables/huffman.tsv not found"
    exit 77
fi
"$python" "$generator" "$tables" "$output" || exit 1
if ! cmp -s "$output" "$checked_in"; then
    echo "engine/decoder/huffman_tables.cpp differs from what the generator makes"
    exit 1
fi
echo "code trees match the generator's output"
