#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: a Release build, then the whole suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for a
# bounded time, then the concurrency tests under ThreadSanitizer. Tests labelled "x11" run on an
# X server with a window manager of their own (tests/support/run-on-x-server.sh), so no display is
# needed here; the offscreen runs of the same tests stay.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh test
jobs=$(nproc)

run_suite() { # <build dir> <ctest args>...
    local dir=$1
    shift
    ctest --test-dir "$dir" -j"$jobs" --output-on-failure "$@"
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
run_suite build

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_SANITIZE=address,undefined
cmake --build build-asan -j"$jobs"
run_suite build-asan

scripts/run-fuzz.sh "${KESTREL_FUZZ_SECONDS:-60}"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTREL_SANITIZE=thread
cmake --build build-tsan -j"$jobs"
run_suite build-tsan -L concurrency

