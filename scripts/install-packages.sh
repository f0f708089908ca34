#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, in one apt-get call, the Debian packages that are missing for a role:
#   run   - build and start Kestrel
#   test  - build and run every test (includes "run")
#   debs  - build the Debian packages and check them (scripts/build-debs.sh; includes "run")
set -euo pipefail
role=${1:-test}

run_packages=(build-essential cmake pkg-config libsdl2-dev qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    fonts-noto-cjk libgtest-dev
    libsoxr-dev libebur128-dev libtag1-dev libicu-dev)
test_packages=(lame twolame sox libsox-fmt-mp3 mpg123 ffmpeg xvfb xauth openbox imagemagick desktop-file-utils appstream
    groff-base man-db python3 clang-14 libclang-rt-14-dev cdrdao cdrskin shntool at-spi2-core gir1.2-atspi-2.0 python3-gi
    dbus-daemon)

deb_packages=(debhelper dpkg-dev fakeroot lintian)

wanted=("${run_packages[@]}")
case $role in
test) wanted+=("${test_packages[@]}") ;;
debs) wanted+=("${deb_packages[@]}") ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
