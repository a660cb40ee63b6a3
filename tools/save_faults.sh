#!/usr/bin/env bash
# Fault rounds on the progress file with the real game binary (headless):
#   kill ROUNDS     - plays of song 4 killed with SIGKILL at a random moment, most near the end of
#                     the play where the best is saved; after each, the file must be the old one
#                     or the new one, whole, and the next start must leave no temporary file
#   concurrent ROUNDS - three plays (songs 4, 5, 8) on one save folder leaving at the same frame;
#                     all three bests must be stored
# Prints the counts. BINARY (default build/trifret) and ASSETS (default build/assets) may be set.
set -uo pipefail
cd "$(dirname "$0")/.."
bin="${BINARY:-build/trifret}"
assets="${ASSETS:-build/assets}"
mode="${1:-kill}"
rounds="${2:-100}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Hand-written lines that must survive every write.
seed=$'; kept by hand\n[tutorial]\nhecho=1\n\n[7]\naciertos=12\nnota = mine\n'

valid() {  # the file holds the hand-written lines and, if any, a whole best for song $2
  local f="$1"
  grep -q '^; kept by hand$' "$f" && grep -q '^nota = mine$' "$f" && grep -q '^hecho=1$' "$f" &&
    ! grep -qv -e '^; kept by hand$' -e '^\[[0-9a-z]*\]$' -e '^[a-z]* *= *[0-9a-z]*$' -e '^$' "$f"
}

if [[ "$mode" == kill ]]; then
  save="$work/save"
  mkdir -p "$save"
  printf '%s' "$seed" >"$save/Canciones.ini"
  args=(--headless --assets "$assets" --save-dir "$save" --start-song 4 --autoplay --until RoomResumen)
  start=$(date +%s%N)
  "$bin" "${args[@]}" >/dev/null 2>&1
  play_ns=$(($(date +%s%N) - start))
  damaged=0 litter=0 saved=0
  for ((r = 0; r < rounds; r++)); do
    printf '%s' "$seed" >"$save/Canciones.ini"
    "$bin" "${args[@]}" >/dev/null 2>&1 &
    pid=$!
    # Anywhere from a third into the play to just after its end, where the save is.
    sleep "$(awk -v n="$play_ns" -v r="$RANDOM" 'BEGIN { printf "%.6f", n * (0.3 + 0.8 * r / 32768) / 1e9 }')"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    valid "$save/Canciones.ini" || damaged=$((damaged + 1))
    grep -q '^\[4\]$' "$save/Canciones.ini" && saved=$((saved + 1))
    "$bin" --headless --assets "$assets" --save-dir "$save" --frames 1 >/dev/null 2>&1
    litter=$((litter + $(find "$save" -name '*.tmp' | wc -l)))
  done
  echo "kill: $rounds runs (play $((play_ns / 1000000)) ms), saved before the kill $saved," \
    "damaged or lost $damaged, temporary files left after the next start $litter"
else
  lost=0 damaged=0
  for ((r = 0; r < rounds; r++)); do
    save="$work/c$r"
    mkdir -p "$save"
    printf '%s' "$seed" >"$save/Canciones.ini"
    printf '600 key back\n' >"$work/back.txt"
    for song in 4 5 8; do
      "$bin" --headless --assets "$assets" --save-dir "$save" --start-song "$song" --autoplay \
        --input "$work/back.txt" --until room0 >/dev/null 2>&1 &
    done
    wait
    valid "$save/Canciones.ini" || damaged=$((damaged + 1))
    for song in 4 5 8; do grep -q "^\[$song\]$" "$save/Canciones.ini" || lost=$((lost + 1)); done
    rm -rf "$save"
  done
  echo "concurrent: $rounds rounds of three plays, bests lost $lost, files damaged $damaged"
fi
