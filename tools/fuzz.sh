#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang under ASan and UBSan and runs every one of them
# for SECONDS (default 25) from its seeds, in parallel, then prints each one's executions and
# coverage. A fault fails the run and leaves its input in build-fuzz/fuzz/NAME/artifacts/.
#   tools/fuzz.sh [SECONDS] [TARGET-REGEX]
# JOBS=N sets the parallel jobs of the build and the targets run at once (default: all cores, at
# most 8).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-25}"
only="${2:-.}"
if [[ -n ${JOBS:-} ]]; then
  jobs=$JOBS
else
  jobs=$(nproc)
  if ((jobs > 8)); then jobs=8; fi
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRIFRET_FUZZ=ON -DTRIFRET_WERROR=ON -DTRIFRET_TESTS=OFF -DTRIFRET_BENCH=OFF -DTRIFRET_ASSETS=OFF \
  -DTRIFRET_SANITIZE=OFF \
  -DTRIFRET_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build build-fuzz --target trifret_fuzz -j"$jobs"
status=0
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-fuzz -L fuzz -R "fuzz_.*(${only})" --output-on-failure --no-tests=error \
    -j"$jobs" ||
  status=$?
cat build-fuzz/fuzz/*/summary.txt 2>/dev/null || true
exit "$status"
