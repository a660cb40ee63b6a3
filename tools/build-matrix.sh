#!/usr/bin/env bash
# Builds every build type (Debug, Release, RelWithDebInfo, MinSizeRel) with g++ and with clang++,
# warnings as errors, into build-matrix/<compiler>-<type>, reusing the content of build/ (make it
# first). Prints one line per build; the log of each is build-matrix/<compiler>-<type>.log.
# JOBS=N sets the parallel jobs of each build (default: all cores).
set -uo pipefail
cd "$(dirname "$0")/.."
[[ -d build/assets ]] || { echo "build/assets is missing: build the game once first" >&2; exit 2; }
jobs="${JOBS:-$(nproc)}"
failed=0
for cxx in g++ clang++; do
  cc=gcc
  [[ $cxx == clang++ ]] && cc=clang
  for type in Debug Release RelWithDebInfo MinSizeRel; do
    dir="build-matrix/$cxx-$type"
    mkdir -p build-matrix
    if cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_C_COMPILER="$cc" -DTRIFRET_WERROR=ON -DTRIFRET_ASSETS=OFF \
        -DTRIFRET_ASSETS_DIR="$PWD/build/assets" >"$dir.log" 2>&1 &&
      cmake --build "$dir" -j"$jobs" >>"$dir.log" 2>&1; then
      echo "$cxx $type: built"
    else
      echo "$cxx $type: FAILED (see $dir.log)"
      failed=1
    fi
  done
done
exit "$failed"
