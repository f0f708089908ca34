#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a reference preparation, then the comparison:
#   prepared_vector.sh <prep command...> -- <vectorcheck command...>
# A failing preparation (77: an input is missing) ends the test with its code.
prep=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    prep="$prep \"$1\""
    shift
done
shift
eval "$prep"
code=$?
if [ $code -ne 0 ]; then
    [ $code -eq 77 ] && echo "skipped: an input file is missing"
    exit $code
fi
exec "$@"
