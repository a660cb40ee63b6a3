#!/usr/bin/env bash
# Installs what is missing, builds the game and its content, and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIFRET_BENCH=OFF -DTRIFRET_TESTS=OFF
cmake --build build -j"$(nproc)"
exec ./build/trifret "$@"
