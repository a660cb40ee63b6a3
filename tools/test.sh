#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test, then builds and tests once more
# in the Release configuration and with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# browser build with Emscripten: the game's tests under node and the page played in headless
# chromium (TRIFRET_WEB=0 skips that part). The fuzz targets run in between, briefly. Every build
# here stops on a compiler warning, and every ctest run fails if it finds no test.
# JOBS=N sets the parallel jobs of the builds and the tests (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
export TRIFRET_WEB="${TRIFRET_WEB:-1}"
tools/install-deps.sh
jobs="${JOBS:-$(nproc)}"

# Each configuration states every option it relies on: a folder configured before by something
# else (tools/play.sh turns the tests off in build/) keeps its cached options otherwise.
options=(-G Ninja -DTRIFRET_WERROR=ON -DTRIFRET_TESTS=ON -DTRIFRET_FUZZ=OFF)
content=(-DTRIFRET_ASSETS=OFF -DTRIFRET_ASSETS_DIR="$PWD/build/assets")
run_tests() { ctest --test-dir "$1" --output-on-failure --no-tests=error -j"$jobs"; }

cmake -S . -B build "${options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIFRET_SANITIZE=OFF \
  -DTRIFRET_BENCH=ON -DTRIFRET_ASSETS=ON -DTRIFRET_ASSETS_DIR="$PWD/build/assets"
cmake --build build -j"$jobs"
run_tests build

# The configuration a player's build uses, where the optimiser finds warnings the others do not.
cmake -S . -B build-release "${options[@]}" -DCMAKE_BUILD_TYPE=Release -DTRIFRET_SANITIZE=OFF \
  -DTRIFRET_BENCH=ON "${content[@]}"
cmake --build build-release -j"$jobs"
run_tests build-release

# The sanitizer build reuses the generated content of the first build.
cmake -S . -B build-asan "${options[@]}" -DCMAKE_BUILD_TYPE=Debug -DTRIFRET_SANITIZE=ON \
  -DTRIFRET_BENCH=OFF "${content[@]}"
cmake --build build-asan -j"$jobs"
# LeakSanitizer's tracer crashes at exit on the dynamic TLS of llvmpipe's threads when Mesa starts
# one per core on a large machine (15 here; 8 and fewer are fine): the GL tests need few.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LP_NUM_THREADS="${LP_NUM_THREADS:-4}" run_tests build-asan

# Every fuzz target for a short while (clang, ASan and UBSan); TRIFRET_FUZZ_SECONDS sets how long.
tools/fuzz.sh "${TRIFRET_FUZZ_SECONDS:-25}"

# The browser build takes the content of the first build.
if [[ "${TRIFRET_WEB:-0}" == 1 ]]; then
  emcmake cmake -S . -B build-web "${options[@]}" -DCMAKE_BUILD_TYPE=Release -DTRIFRET_SANITIZE=OFF \
    -DTRIFRET_BENCH=OFF "${content[@]}"
  cmake --build build-web -j"$jobs"
  npm ci --prefix platform/web/test --no-audit --no-fund
  run_tests build-web
fi
