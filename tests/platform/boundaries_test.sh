#!/usr/bin/env bash
# tools/check_boundaries.sh on small planted trees: each crossing include is caught and named, and
# includes that keep to the seam pass.
# Usage: boundaries_test.sh CHECKER
set -uo pipefail
checker="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# NAME | FILE | ITS INCLUDE LINE | EXPECTED EXIT | EXPECTED MESSAGE (a grep -E pattern; empty: none)
cases=(
  "game sees a backend|core/game.cpp|#include \"platform/desktop/desktop_platform.hpp\"|1|core/game.cpp:2: includes platform/desktop/desktop_platform.hpp"
  "game sees common internals|screens/menu.hpp|#include \"platform/common/mixer.hpp\"|1|screens/menu.hpp:2: includes platform/common/mixer.hpp"
  "game sees a backend's library|gameplay/notes.cpp|#include <SDL.h>|1|gameplay/notes.cpp:2: includes SDL.h"
  "game sees GL|stage/scenery.cpp|  #  include <GLES3/gl3.h>|1|stage/scenery.cpp:2: includes GLES3/gl3.h"
  "backend sees the game|platform/web/page_input.cpp|#include \"core/runtime.hpp\"|1|platform/web/page_input.cpp:2: includes core/runtime.hpp"
  "common sees the game|platform/common/mixer.cpp|#include \"songs/chart.hpp\"|1|platform/common/mixer.cpp:2: includes songs/chart.hpp"
  "backend sees the front end|platform/gl/gl_renderer.cpp|#include \"app/cli.hpp\"|1|platform/gl/gl_renderer.cpp:2: includes app/cli.hpp"
  "seam sees common internals|platform/renderer.hpp|#include \"platform/common/affine.hpp\"|1|platform/renderer.hpp:2: includes platform/common/affine.hpp"
  "game sees a seam|core/game.cpp|#include \"platform/platform.hpp\"|0|"
  "backend sees common and seams|platform/desktop/desktop_platform.cpp|#include \"platform/common/letterbox.hpp\"|0|"
  "backend sees its library|platform/desktop/sdl_audio.cpp|#include <SDL.h>|0|"
  "seam sees a seam|platform/platform.hpp|#include \"platform/audio.hpp\"|0|"
  "the game's sources in a folder not listed|CMakeLists.txt|file(GLOB TRIFRET_GAME_SOURCES core/*.cpp extra/*.cpp)|1|CMakeLists.txt: the game's sources take in extra/"
  "the game's sources in listed folders|CMakeLists.txt|file(GLOB TRIFRET_GAME_SOURCES core/*.cpp store/*.cpp)|0|"
)

for c in "${cases[@]}"; do
  IFS='|' read -r name file line want_rc want_msg <<<"$c"
  tree="$work/tree"
  rm -rf "$tree"
  # Every header a case names exists, as in a real tree.
  mkdir -p "$tree/platform/common" "$tree/app"
  for d in ads core gameplay replay screens songs stage store; do mkdir -p "$tree/$d"; done
  : >"$tree/platform/common/affine.hpp"
  : >"$tree/platform/audio.hpp"
  : >"$tree/core/runtime.hpp"
  : >"$tree/songs/chart.hpp"
  : >"$tree/app/cli.hpp"
  mkdir -p "$tree/$(dirname "$file")"
  printf '// planted\n%s\n' "$line" >"$tree/$file"
  out="$(bash "$checker" "$tree" 2>&1)"
  rc=$?
  if [[ "$rc" != "$want_rc" ]]; then
    echo "FAIL $name: exit $rc, expected $want_rc; said: $out"
    failed=1
  elif [[ -n "$want_msg" ]] && ! grep -qE "^$want_msg" <<<"$out"; then
    echo "FAIL $name: expected a line like '$want_msg'; said: $out"
    failed=1
  elif [[ -z "$want_msg" && -n "$out" ]]; then
    echo "FAIL $name: expected nothing; said: $out"
    failed=1
  fi
done
[[ $failed == 0 ]] && echo "every planted include judged as expected"
exit $failed
