#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing trifret need, when missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev make pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libstb-dev libvorbis-dev libogg-dev
  librsvg2-bin fonts-dejavu-core
  xvfb xdotool
  # Real songs for the tests of imported songs, and an independent MIDI reader to check them by.
  fretsonfire-songs-sectoid fretsonfire-songs-muldjord python3-mido
)
if [[ "${TRIFRET_WEB:-0}" == 1 ]]; then
  # The browser build and its test (fonttools, optipng and zopfli make the page smaller). A node from
  # elsewhere that brings its own npm stays, as Debian's npm would not install beside it.
  packages+=(emscripten nodejs chromium fonttools optipng zopfli)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
