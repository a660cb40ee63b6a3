#!/usr/bin/env bash
# Installs what is missing, builds the game and its content, and starts it in a window.
# JOBS=N sets the parallel jobs of the build (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
# A player's build: the game and its content, no tests or benchmarks, and a compiler warning
# does not stop it (options stated, as build/ may have been configured otherwise before).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIFRET_BENCH=OFF -DTRIFRET_TESTS=OFF \
  -DTRIFRET_ASSETS=ON -DTRIFRET_ASSETS_DIR="$PWD/build/assets" -DTRIFRET_WERROR=OFF \
  -DTRIFRET_SANITIZE=OFF -DTRIFRET_FUZZ=OFF
cmake --build build -j"${JOBS:-$(nproc)}"
exec ./build/trifret "$@"
