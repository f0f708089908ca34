#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packager_build_test.sh <source dir> <built libquiver2.so.1> <static runtime linked: ON|OFF>:
# what a distribution's build gets.
# Configured with BUILD_TESTING off and GoogleTest out of reach, the project configures and offers
# the programs and the library, but no test, no test library and no test tool; and the library
# built here uses the shared C++ runtime unless the static one was asked for (for the bench), and
# the Debian package's symbols file names its exports.
set -euo pipefail
source=$1 library=$2 static_runtime=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$source" -B "$work" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_INSTALL_PREFIX=/usr >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring without tests"; }
cmake --build "$work" --target help >"$work/targets.txt"
for target in quiver2 q2wav kestrel kestrel-worker; do
    grep -qx "\.\.\. $target" "$work/targets.txt" || fail "no target $target without tests"
done
unwanted=$(grep -E '^\.\.\. .*(_test|gtest|vectorcheck|cdconvert|stub_).*$' "$work/targets.txt" || true)
[[ -z $unwanted ]] || fail "test targets without tests: $unwanted"
[[ ! -f $work/CTestTestfile.cmake ]] || ! grep -q add_test "$work/CTestTestfile.cmake" || fail "tests registered"
grep -qx 'KESTREL_STATIC_CXX_RUNTIME:BOOL=OFF' "$work/CMakeCache.txt" || fail "the static C++ runtime is not off by default"

needed=$(readelf -d "$library" | awk '/NEEDED/ { print $NF }')
if [[ $static_runtime == ON ]]; then
    ! grep -q 'libstdc++' <<<"$needed" || fail "$library needs the shared C++ runtime, built with the static one"
else
    grep -q 'libstdc++' <<<"$needed" || fail "$library does not use the shared C++ runtime: $needed"
fi
# The Debian symbols file lists exactly the library's exports.
listed=$(awk '/^ / { sub(/@.*/, "", $1); print $1 }' "$source/debian/libquiver2-1.symbols" | sort)
exported=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort)
[[ $listed == "$exported" ]] || fail "debian/libquiver2-1.symbols differs from the exports: $(diff <(echo "$listed") <(echo "$exported") || true)"
echo "configures without tests; $library needs $(tr '\n' ' ' <<<"$needed")"
