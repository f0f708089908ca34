#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# install_test.sh <build dir> <bindir> <libdir> <includedir> <datadir> <programs> <worker> <sanitizers>
set -euo pipefail
build=$1 bindir=$2 libdir=$3 includedir=$4 datadir=$5 programs=$6 worker=$7 sanitize=${8:-}

# shellcheck source=install_support.sh
source "$(dirname "$0")/install_support.sh"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }

for program in $programs; do
    [[ -x $prefix/$bindir/$program ]] || fail "$bindir/$program not installed"
done
if [[ -n $worker ]]; then
    [[ -x $prefix/$worker ]] || fail "$worker not installed"
    [[ ! -e $prefix/$bindir/kestrel-worker ]] || fail "kestrel-worker installed as a user's command"
fi
[[ -f $prefix/$libdir/libquiver2.so.1 ]] || fail "$libdir/libquiver2.so.1 not installed"
[[ -L $prefix/$libdir/libquiver2.so && $(realpath "$prefix/$libdir/libquiver2.so") == $(realpath "$prefix/$libdir/libquiver2.so.1") ]] ||
    fail "$libdir/libquiver2.so is not the development link to libquiver2.so.1"
soname=$(objdump -p "$prefix/$libdir/libquiver2.so.1" | awk '$1 == "SONAME" { print $2 }')
[[ $soname == libquiver2.so.1 ]] || fail "the engine's soname is '$soname', not libquiver2.so.1"
[[ -f $prefix/$includedir/quiver2.h ]] || fail "$includedir/quiver2.h not installed"
[[ -f $prefix/$libdir/pkgconfig/quiver2.pc ]] || fail "quiver2.pc not installed"
desktop=$prefix/$datadir/applications/kestrel.desktop
[[ -f $desktop ]] || fail "kestrel.desktop not installed"
[[ -f $prefix/$datadir/icons/hicolor/scalable/apps/kestrel.svg ]] || fail "icon not installed"
# The engine is loaded at run time from the library folder, never from the program folder.
[[ ! -e $prefix/$bindir/libquiver2.so ]] || fail "libquiver2.so installed beside the program"

# The menu entry: the keys a desktop needs, and the program and icon it names.
# "Open with Kestrel" in a file manager needs the file list in Exec and the MIME types.
for key in 'Type=Application' 'Name=Kestrel' 'Exec=kestrel %F' 'Icon=kestrel' 'Categories=AudioVideo;Audio;Qt;' \
    'MimeType=audio/mpeg;audio/mp2;audio/x-mpegurl;' 'Name[zh_TW]=Kestrel 歌曲轉檔'; do
    grep -qxF "$key" "$desktop" || fail "kestrel.desktop lacks $key"
done
[[ $(head -n1 "$desktop") == '[Desktop Entry]' ]] || fail "kestrel.desktop does not begin with its group"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
# The software centres' description, beside the menu entry and naming it.
# Named after its id, as the software centres look it up; the whole installed tree validated
# (the entry it names, the icon), pedantic hints included.
metainfo=$prefix/$datadir/metainfo/org.tunewright.kestrel.metainfo.xml
[[ -f $metainfo ]] || fail "org.tunewright.kestrel.metainfo.xml not installed"
grep -qF '<launchable type="desktop-id">kestrel.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not name kestrel.desktop"
grep -qF '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo does not give the MIT licence"
grep -qF '<summary xml:lang="zh-TW">' "$metainfo" || fail "the metainfo has no Traditional Chinese summary"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net --pedantic "$prefix" || fail "appstreamcli validate-tree --pedantic"
fi

# The installed q2wav finds the installed engine by itself: run from another folder with an empty
# environment (no LD_LIBRARY_PATH, no ldconfig cache entry for the prefix), it converts a file.
if [[ " $programs " == *" q2wav "* ]]; then
    manual=$prefix/$datadir/man/man1/q2wav.1
    [[ -f $manual ]] || fail "the manual page q2wav.1 is not installed"
    if command -v man >/dev/null; then
        MANWIDTH=80 man -l "$manual" 2>/dev/null | grep -q -- '--force' || fail "q2wav.1 does not render"
    fi
    mkdir -p "$work/songs" "$work/elsewhere"
    write_silence "$work/songs/silence.mp3"
    (cd "$work/elsewhere" && env -i "$prefix/$bindir/q2wav" --version) >"$work/q2wav-version.txt" 2>&1 ||
        { cat "$work/q2wav-version.txt"; fail "the installed q2wav does not start with an empty environment"; }
    (cd "$work/elsewhere" && env -i "$prefix/$bindir/q2wav" -j 1 ../songs/silence.mp3) >"$work/q2wav.log" 2>&1 ||
        { cat "$work/q2wav.log"; fail "the installed q2wav did not convert a file"; }
    [[ $(stat -c %s "$work/songs/silence.wav") -gt 20000 ]] || fail "the installed q2wav wrote no audio"
    echo "installed q2wav: $(head -n1 "$work/q2wav.log")"
fi

# The batch's worker, installed in Kestrel's private libexec folder, converts with the engine of
# the library folder that kestrel hands it.
if [[ -n $worker ]]; then
    mkdir -p "$work/batch"
    write_silence "$work/batch/silence.mp3"
    printf '{"song":0,"input":"%s","wav":"%s"}\n' "$work/batch/silence.mp3" "$work/batch/silence.wav" |
        env -i "$prefix/$worker" --engine "$prefix/$libdir" >"$work/worker.log" 2>&1 ||
        { cat "$work/worker.log"; fail "the installed kestrel-worker does not start"; }
    grep -q '"event":"converted"' "$work/worker.log" || { cat "$work/worker.log"; fail "the installed kestrel-worker did not convert"; }
    [[ $(stat -c %s "$work/batch/silence.wav") -gt 20000 ]] || fail "the installed kestrel-worker wrote no audio"
fi

# A program built against the installed engine through pkg-config (the file names the configured
# prefix; this tree lies elsewhere) and through CMake's find_package.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
flags=$(pkg-config --define-variable=prefix="$prefix" --cflags --libs quiver2) || fail "pkg-config quiver2"
[[ $(pkg-config --modversion quiver2) == 1.01 ]] || fail "quiver2.pc version"
cat >"$work/probe.c" <<'PROBE'
#include <quiver2.h>
#include <stdio.h>
int main(void)
{
    if (!MPEG_Init())
        return 1;
    printf("state %d\n", (int)MPEG_GetPlayState());
    return MPEG_Deinit() ? 0 : 2;
}
PROBE
sanitizer_flags=()
[[ -n $sanitize ]] && sanitizer_flags=(-fsanitize="$sanitize")
# shellcheck disable=SC2086
cc "${sanitizer_flags[@]}" "$work/probe.c" -o "$work/probe" $flags -Wl,-rpath,"$prefix/$libdir" ||
    fail "compiling against the installed header and library"
[[ $("$work/probe") == "state 1" ]] || fail "the probe program did not initialise the engine"

mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<'CONSUMER'
cmake_minimum_required(VERSION 3.25)
project(QuiverProbe C)
find_package(Quiver2 1.0 REQUIRED)
add_executable(probe ../probe.c)
target_link_libraries(probe PRIVATE Quiver2::quiver2)
CONSUMER
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="${sanitizer_flags[*]}" >"$work/consumer.log" 2>&1 &&
    cmake --build "$work/consumer/build" >>"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log"; fail "building against find_package(Quiver2)"; }
[[ $("$work/consumer/build/probe") == "state 1" ]] || fail "the find_package probe did not initialise the engine"

# The installed Kestrel starts on the offscreen platform and maps the installed engine.
mkdir -p "$work/home" "$work/start"
cd "$work/start"
# A runtime folder of its own: the socket through which a later start hands over its files.
mkdir -m 700 "$work/run"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen "$prefix/$bindir/kestrel" \
    >"$work/kestrel.log" 2>&1 &
player=$!
engine=$(realpath "$prefix/$libdir/libquiver2.so")
waited_since=$SECONDS
while waiting; do
    kill -0 "$player" 2>/dev/null || { cat "$work/kestrel.log"; fail "kestrel ended early"; }
    if grep -qF "$engine" "/proc/$player/maps" 2>/dev/null; then
        echo "kestrel runs with $engine"
        exit 0
    fi
    sleep 0.1
done
cat "$work/kestrel.log"
fail "kestrel did not load the installed engine"
