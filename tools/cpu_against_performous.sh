#!/usr/bin/env bash
# A benchmark outside the tests: the CPU that trifret takes while playing, against Performous
# (Debian's package) in the same conditions. Each plays in a 640 x 1064 window (Performous's
# narrowest; trifret's design shape) on the same virtual display, drawn by the same Mesa software
# rasteriser with the same number of threads, into the same null sound sink: Performous one of
# Debian's Frets on Fire songs (Muldjord's Internal Degeneration) with a keyboard guitar joined, its
# notes coming down the neck, and trifret song 6 with autoplay. Prints the CPU of each (percent of one core) over the same length of play, and
# the ratio.
#
#   tools/cpu_against_performous.sh [SECONDS]     (default 30; LP_NUM_THREADS, default 2)
#
# TRIFRET=path/to/trifret measures another build of the game (with the content in build/assets).
#
# Installs what is missing (performous, fretsonfire-songs-muldjord, pulseaudio, xvfb, xdotool) and
# builds trifret into build/ when it is not there. Touches no setting of the user's: Performous,
# the sound server and trifret get a temporary home.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
width=640 height=1064

packages=(performous fretsonfire-songs-muldjord pulseaudio xvfb xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
trifret_bin=${TRIFRET:-build/trifret}
if [[ ! -x $trifret_bin ]]; then
  tools/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display and a sound server of our own.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/performous"
chmod 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-null-sink \
  --load=module-native-protocol-unix >"$work/pulse.log" 2>&1 &
pids+=($!)
sleep 1

# Percent of one core that process $1 takes over $secs seconds.
cpu_percent() {
  local pid=$1 t0 t1 s0 s1
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  s0=$(date +%s.%N)
  sleep "$secs"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  s1=$(date +%s.%N)
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" \
    'BEGIN { printf "%.1f", 100 * t / hz / (s1 - s0) }'
}

cat >"$XDG_CONFIG_HOME/performous/config.xml" <<EOF
<?xml version="1.0"?>
<performous>
  <entry name="graphic/window_width" type="int" value="$width"/>
  <entry name="graphic/window_height" type="int" value="$height"/>
  <entry name="graphic/fullscreen" type="bool" value="false"/>
</performous>
EOF
echo "Performous: starting, finding its songs"
/usr/games/performous >"$work/performous.log" 2>&1 &
performous=$!
pids+=($performous)
window=$(xdotool search --sync --name Performous | head -1)
for _ in $(seq 200); do grep -q "Done Loading" "$work/performous.log" && break; sleep 0.3; done
sleep 1
xdotool key --window "$window" Return # Perform
sleep 3
xdotool type --window "$window" --delay 100 internal # Muldjord's Internal Degeneration
sleep 3
xdotool key --window "$window" Return
sleep 5
xdotool key --window "$window" F1 # a keyboard guitar joins, and is ready
sleep 0.5
xdotool key --window "$window" 1
sleep 3
echo "Performous: playing, measuring ${secs} s"
theirs=$(cpu_percent "$performous")
kill "$performous"
wait "$performous" 2>/dev/null || true

echo "trifret: starting song 6"
"$trifret_bin" --start-song 6 --autoplay --save-dir "$work/save" --assets build/assets \
  >"$work/trifret.log" 2>&1 &
trifret=$!
pids+=($trifret)
window=$(xdotool search --sync --name '^trifret$' | head -1)
xdotool windowsize "$window" "$width" "$height"
sleep 3
echo "trifret: playing, measuring ${secs} s"
ours=$(cpu_percent "$trifret")
kill "$trifret"
wait "$trifret" 2>/dev/null || true

echo "window ${width} x ${height}, LP_NUM_THREADS=${LP_NUM_THREADS}, ${secs} s of play each"
echo "Performous: ${theirs} %"
echo "trifret:    ${ours} %"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio:      %.2f\n", a / b }'
