#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test, then builds and tests once more
# with AddressSanitizer and UndefinedBehaviorSanitizer, then the browser build with Emscripten: the
# game's tests under node and the page played in headless chromium (TRIFRET_WEB=0 skips that part).
# The fuzz targets run in between, briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
export TRIFRET_WEB="${TRIFRET_WEB:-1}"
tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# The sanitizer build reuses the generated content of the first build.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRIFRET_SANITIZE=ON \
  -DTRIFRET_ASSETS=OFF -DTRIFRET_BENCH=OFF -DTRIFRET_ASSETS_DIR="$PWD/build/assets"
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Every fuzz target for a short while (clang, ASan and UBSan); TRIFRET_FUZZ_SECONDS sets how long.
tools/fuzz.sh "${TRIFRET_FUZZ_SECONDS:-25}"

# The browser build takes the content of the first build.
if [[ "${TRIFRET_WEB:-0}" == 1 ]]; then
  emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTRIFRET_ASSETS=OFF -DTRIFRET_BENCH=OFF -DTRIFRET_ASSETS_DIR="$PWD/build/assets"
  cmake --build build-web -j"$jobs"
  npm ci --prefix platform/web/test --no-audit --no-fund
  ctest --test-dir build-web --output-on-failure -j"$jobs"
fi
