#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages (libquiver2-1, libquiver2-dev, q2wav, kestrel) from this tree with
# dpkg-buildpackage, checks them with lintian and puts them into OUTPUT_DIR (default: debs/).
#
#   scripts/build-debs.sh [OUTPUT_DIR]
#
# Install them with `apt install ./debs/*.deb`. Fails when lintian reports an error; its warnings
# are printed. Run on a clean checkout: the packages are built from what the tree holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/debs}
cd "$root"
scripts/install-packages.sh debs

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
# dpkg-buildpackage writes beside the source folder; a folder of our own keeps that tidy.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/src"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$stage/src"
# BUILD_JOBS: parallel jobs (default: one per processor).
(cd "$stage/src" && dpkg-buildpackage -b -us -uc -j"${BUILD_JOBS:-$(nproc)}")

mkdir -p "$out"
changes=$stage/kestrel_${version}_${arch}.changes
cp "$stage"/*.deb "$changes" "$stage"/*.buildinfo "$out"/
echo "Packages in $out:"
ls -1 "$out"/*_"$version"_*.deb
echo "lintian:"
lintian --fail-on error --display-info "$out/kestrel_${version}_${arch}.changes"
