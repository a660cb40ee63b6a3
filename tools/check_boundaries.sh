#!/usr/bin/env bash
# The seam between the game and its backends, as a rule: a file of the game sees a backend only
# through the seam headers platform/*.hpp, and a backend never sees the game.
#   - a file in a game folder includes no header of platform/<backend>/ (common/ too), and none of
#     the libraries only backends use (SDL, Emscripten, GL, EGL, the stb units);
#   - a file in platform/<backend>/ includes no header of a game folder, nor of app/;
#   - a seam header includes no other header of ours than the seams.
# Usage: check_boundaries.sh [ROOT]   (the source tree; default: the one this script is in)
# Prints one line per include that crosses, FILE:LINE: what and why, and exits 1 if there is one.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

# Every folder whose sources make up the game (trifret_game and trifret_songs).
game_dirs=(ads core gameplay replay screens songs stage store)
game_re="^($(IFS='|'; echo "${game_dirs[*]}"))/"
backend_libs='^(SDL[^/]*\.h|SDL2/|emscripten[./]|GLES[0-9]*/|EGL/|stb_[a-z_]+\.h)'

bad=0
cross() {
  echo "$1: includes $2: $3"
  bad=1
}

# FILE LINE HEADER for every include of the files given.
includes() {
  [[ $# -gt 0 ]] || return 0
  grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^">]+[">]' "$@" |
    sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]+)[">].*/\1 \2 \3/'
}

sources() {
  local d
  for d in "$@"; do
    [[ -d "$d" ]] && find "$d" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \)
  done | sort
}

# The list kept true to the build: every folder whose sources the game library globs is listed,
# and every folder listed exists (checked where the tree has its CMakeLists.txt).
if [[ -f CMakeLists.txt ]]; then
  while read -r d; do
    [[ " ${game_dirs[*]} " == *" $d "* ]] || {
      echo "CMakeLists.txt: the game's sources take in $d/, which game_dirs here does not list"
      bad=1
    }
  done < <(sed -n '/file(GLOB TRIFRET_GAME_SOURCES/,/)/p' CMakeLists.txt |
    grep -oE '[A-Za-z0-9_]+/\*\.cpp' | cut -d/ -f1 | sort -u)
  for d in "${game_dirs[@]}"; do
    [[ -d "$d" ]] || { echo "tools/check_boundaries.sh: game_dirs lists $d/, which does not exist"; bad=1; }
  done
fi

mapfile -t game_files < <(sources "${game_dirs[@]}")
while read -r file line header; do
  if [[ "$header" == platform/*/* ]]; then
    cross "$file:$line" "$header" "a game file sees the platform only through platform/*.hpp"
  elif [[ "$header" =~ $backend_libs ]]; then
    cross "$file:$line" "$header" "a library only backends use"
  fi
done < <(includes "${game_files[@]}")

mapfile -t backend_files < <(find platform -mindepth 2 -type f \
  \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) | sort)
while read -r file line header; do
  if [[ "$header" =~ $game_re || "$header" == app/* ]]; then
    cross "$file:$line" "$header" "a backend never includes the game"
  fi
done < <(includes "${backend_files[@]}")

mapfile -t seam_files < <(find platform -maxdepth 1 -type f -name '*.hpp' | sort)
while read -r file line header; do
  if [[ "$header" == */* && ! "$header" =~ ^platform/[^/]+\.hpp$ && -e "$header" ]]; then
    cross "$file:$line" "$header" "a seam header includes only other seams"
  fi
done < <(includes "${seam_files[@]}")

exit $bad
