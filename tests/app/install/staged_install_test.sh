#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# staged_install_test.sh <build dir> <prefix> <bindir> <libdir> <libexecdir> <includedir> <datadir> <mandir>
# A packager's install: DESTDIR into a staging tree at the configured prefix. Checks where each file
# lands, that the runtime works without the development link (as a runtime package holds it), and
# that an installed Kestrel run from the staged tree keeps its settings in the user's folder.
set -euo pipefail
build=$1 prefix=$2 bindir=$3 libdir=$4 libexecdir=$5 includedir=$6 datadir=$7 mandir=$8

# shellcheck source=install_support.sh
source "$(dirname "$0")/install_support.sh"

stage=$work/stage
DESTDIR=$stage cmake --install "$build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "DESTDIR install"; }
root=$stage$prefix
[[ -d $root ]] || fail "nothing installed below the configured prefix $prefix"

# Every file where a package expects it, and nothing else: no test program, no static library.
expected=(
    "$bindir/kestrel"
    "$bindir/q2wav"
    "$libexecdir/kestrel/kestrel-worker"
    "$libdir/libquiver2.so.1"
    "$includedir/quiver2.h"
    "$libdir/pkgconfig/quiver2.pc"
    "$datadir/applications/kestrel.desktop"
    "$datadir/icons/hicolor/scalable/apps/kestrel.svg"
    "$mandir/man1/q2wav.1"
    "$mandir/man1/kestrel.1"
    "$libdir/cmake/Quiver2/Quiver2Config.cmake"
    "$libdir/cmake/Quiver2/Quiver2ConfigVersion.cmake"
    "$libdir/cmake/Quiver2/Quiver2Targets.cmake"
)
for file in "${expected[@]}"; do
    [[ -f $root/$file ]] || fail "$file not installed"
done
# The pkg-config file names the prefix itself, so that pkg-config can drop the system's folders.
grep -qx "prefix=$prefix" "$root/$libdir/pkgconfig/quiver2.pc" ||
    fail "quiver2.pc does not name the prefix $prefix: $(head -n1 "$root/$libdir/pkgconfig/quiver2.pc")"
[[ -L $root/$libdir/libquiver2.so ]] || fail "$libdir/libquiver2.so, the development link, not installed"
(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/files.txt"
unexpected=$(grep -vE "^($bindir/(kestrel|q2wav)|$libexecdir/kestrel/kestrel-worker|$libdir/libquiver2\.so(\.[0-9.]+)?|$includedir/quiver2\.h|$libdir/pkgconfig/quiver2\.pc|$libdir/cmake/Quiver2/.*\.cmake|$datadir/(applications|metainfo|icons|man)/.*|$mandir/.*)$" "$work/files.txt" || true)
[[ -z $unexpected ]] || fail "installed files no package expects: $unexpected"

# The runtime as a runtime package holds it: the soname, without the development link.
rm "$root/$libdir/libquiver2.so"
mkdir -p "$work/batch"
write_silence "$work/batch/silence.mp3"
printf '{"song":0,"input":"%s","wav":"%s"}\n' "$work/batch/silence.mp3" "$work/batch/silence.wav" |
    env -i "${sanitizer_environment[@]}" LD_LIBRARY_PATH="$root/$libdir" "$root/$libexecdir/kestrel/kestrel-worker" >"$work/worker.log" 2>&1 ||
    { cat "$work/worker.log"; fail "the staged kestrel-worker does not load libquiver2.so.1 through the system's loader"; }
grep -q '"event":"converted"' "$work/worker.log" || { cat "$work/worker.log"; fail "the staged kestrel-worker did not convert"; }

# An installed run with a fresh home: it never probes or writes beside the program, and takes over
# the settings file an earlier layout kept directly in the configuration folder.
home=$work/home
mkdir -p "$home/.config" "$work/start"
mkdir -m 700 "$work/run"
printf '[Options]\nMPsourcePath=%s\n' "$work/start" >"$home/.config/kestrel.INI"
(cd "$root/$bindir" && ls -A) >"$work/bin-before.txt"
(
    cd "$work/start"
    exec env -i "${sanitizer_environment[@]}" PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
        "$root/$bindir/kestrel" >"$work/kestrel.log" 2>&1
) &
player=$!
settings=$home/.config/kestrel/kestrel.INI
waited_since=$SECONDS
while waiting; do
    kill -0 "$player" 2>/dev/null || { cat "$work/kestrel.log"; fail "the staged kestrel ended early"; }
    [[ -f $settings ]] && grep -qF "/libquiver2.so.1" "/proc/$player/maps" 2>/dev/null && break
    sleep 0.1
done
[[ -f $settings ]] || { cat "$work/kestrel.log"; fail "the staged kestrel keeps no settings in ~/.config/kestrel/"; }
cmp -s "$settings" "$home/.config/kestrel.INI" || fail "the earlier settings file was not taken over"
grep -qF "/libquiver2.so.1" "/proc/$player/maps" || { cat "$work/kestrel.log"; fail "the staged kestrel did not load the engine"; }
(cd "$root/$bindir" && ls -A) >"$work/bin-after.txt"
cmp -s "$work/bin-before.txt" "$work/bin-after.txt" || fail "the staged kestrel wrote into its binary folder: $(cat "$work/bin-after.txt")"
echo "staged install: $(wc -l <"$work/files.txt") files below $prefix"
