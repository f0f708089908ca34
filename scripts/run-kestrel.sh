#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Kestrel and its engine (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
if [ -x build/bin/kestrel ]; then
    exec build/bin/kestrel
else
    echo "Kestrel itself is not built yet; the engine is in build/bin/."
fi
