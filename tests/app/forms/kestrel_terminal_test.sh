#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kestrel_terminal_test.sh <kestrel> <version>: --help and --version answer on standard output with
# no display at all (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), and an unknown option ends
# with 2 and a word on standard error, before any window could open.
set -euo pipefail
kestrel=$1 version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# A sanitizer build keeps its options (the leak suppressions) in the otherwise empty environment.
kept=()
for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
    [[ -n ${!variable:-} ]] && kept+=("$variable=${!variable}")
done
run() { # <expected exit code> <arguments>...
    local expected=$1 code=0
    shift
    env -i PATH=/usr/bin:/bin HOME=/nonexistent "${kept[@]}" timeout 20 "$kestrel" "$@" >"$out" 2>"$err" || code=$?
    [[ $code == "$expected" ]] || { cat "$out" "$err"; fail "kestrel $* ended with $code, not $expected"; }
}

run 0 --version
[[ $(cat "$out") == "kestrel $version" ]] || fail "kestrel --version printed '$(cat "$out")'"
[[ ! -s $err ]] || { cat "$err"; fail "kestrel --version wrote on standard error"; }
for help in --help -h; do
    run 0 "$help"
    grep -q -- '--version' "$out" || { cat "$out"; fail "kestrel $help does not list --version"; }
done
run 2 --no-such-option
[[ ! -s $out ]] || fail "a refused option printed on standard output"
grep -q 'no-such-option' "$err" || { cat "$err"; fail "the refusal does not name the option"; }
echo "kestrel answers on the terminal without a display"
