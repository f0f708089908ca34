#!/bin/sh
# SPDX-License-Identifier: MIT
# The library must export exactly the 46 engine functions of the export list (the second
# argument) and nothing else: no C++ symbol, no helper of the engine's areas, no symbol of a
# static library it was built from.
set -eu
library=$1
list=$2
expected=$(mktemp)
actual=$(mktemp)
trap 'rm -f "$expected" "$actual"' EXIT

# The names of the export list, one QUIVER2_EXPORT(result, name, parameters) line each.
sed -n 's/^QUIVER2_EXPORT([^,]*, *\(MPEG_[A-Za-z0-9_]*\),.*/\1/p' "$list" | sort >"$expected"

if [ "$(wc -l <"$expected")" -ne 46 ]; then
    echo "the expected list does not hold 46 names" >&2
    exit 1
fi

# Defined dynamic symbols; the version node of the version script is not a symbol of ours.
nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort >"$actual"

# Every export must be a function (text symbol).
if nm -D --defined-only "$library" | awk '$2 != "A" && $2 != "T" { bad = 1; print "not a function: " $0 } END { exit bad }' >&2; then
    :
else
    exit 1
fi

if ! diff -u "$expected" "$actual"; then
    echo "exported symbols differ from the 46 engine functions (- missing, + extra)" >&2
    exit 1
fi
echo "46 exports, nothing else"
