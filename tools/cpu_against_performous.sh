#!/usr/bin/env bash
# A benchmark outside the tests: the CPU that trifret takes while playing, against Performous
# (Debian's package) in the same conditions. Both draw the same picture area (Performous in an
# 800 x 600 window, which its 4:3 picture fills; trifret in 537 x 894, its 3:5 picture the same
# 480 000 pixels) on the same virtual display, by the same Mesa software rasteriser with the same
# number of threads, into the same null sound sink. Performous plays one of Debian's Frets on Fire
# songs (Muldjord's Internal Degeneration) with a keyboard guitar joined and kept in the song by a
# key pressed every second (left alone, Performous drops the guitar about 13 s in); trifret plays
# song 6 with autoplay.
#
# Performous draws as fast as it can (about twice trifret's 30 frames a second), so each is
# reported both ways: CPU (percent of one core) and CPU per frame drawn, frames counted by Mesa's
# own frame counter (GALLIUM_HUD=fps, dumped to a file, not drawn). ROUNDS rounds, the order
# alternating, each a fresh start of both; min/median/max over the rounds, of each figure and of
# the ratios trifret / Performous. The last frame of each play is kept as a PNG in
# build/cpu-against-performous/ to look at (the guitar's neck must be there).
#
#   tools/cpu_against_performous.sh [SECONDS] [ROUNDS]   (default 20 s, 3 rounds; LP_NUM_THREADS,
#                                                          default 2)
#
# TRIFRET=path/to/trifret measures another build of the game (with the content in build/assets).
#
# Installs what is missing (performous, fretsonfire-songs-muldjord, pulseaudio, xvfb, xdotool) and
# builds trifret into build/ when it is not there (JOBS: parallel jobs). Touches no setting of the
# user's: Performous, the sound server and trifret get a temporary home.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-20}
rounds=${2:-3}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
perf_w=800 perf_h=600
ours_w=537 ours_h=894
shots=$PWD/build/cpu-against-performous

packages=(performous fretsonfire-songs-muldjord pulseaudio xvfb xdotool python3)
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
  cmake --build build -j"${JOBS:-$(nproc)}"
fi
mkdir -p "$shots"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display (its screen kept in a file, to look at) and a sound server of our own.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
mkdir -p "$work/fb"
Xvfb ":$display" -screen 0 1280x1200x24 -fbdir "$work/fb" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-null-sink \
  --load=module-native-protocol-unix >"$work/pulse.log" 2>&1 &
pids+=($!)
sleep 1

# Mesa counts the frames each program draws: one line a second, that second's frame rate.
# (env execs the program: $! is the program's own process.)
hud=(env GALLIUM_HUD=fps GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_PERIOD=1)

# Measures process $1 for $secs seconds, its frame counts in folder $2: prints "CPU% FPS".
# (The rounds below set theirs and ours to that.)
measure() {
  local pid=$1 dir=$2 t0 t1 s0 s1 l0 l1
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  s0=$(date +%s.%N)
  l0=$(wc -l <"$dir/fps")
  sleep "$secs"
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  s1=$(date +%s.%N)
  l1=$(wc -l <"$dir/fps")
  # The frame rate: the seconds wholly inside the measurement.
  fps=$(sed -n "$((l0 + 2)),$((l1))p" "$dir/fps" | awk '{ s += $1; n++ } END { printf "%.2f", n ? s / n : 0 }')
  awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" -v fps="$fps" \
    'BEGIN { printf "%.1f %s\n", 100 * t / hz / (s1 - s0), fps }'
}

# The window of the process on the display, as a PNG.
snapshot() {
  local window=$1 out=$2 geometry x y w h
  geometry=$(xdotool getwindowgeometry --shell "$window")
  x=$(sed -n 's/^X=//p' <<<"$geometry") y=$(sed -n 's/^Y=//p' <<<"$geometry")
  w=$(sed -n 's/^WIDTH=//p' <<<"$geometry") h=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  python3 - "$work/fb/Xvfb_screen0" "$out" "$x" "$y" "$w" "$h" <<'EOF'
import struct, sys, zlib
src, dst = sys.argv[1], sys.argv[2]
x0, y0, cw, ch = (int(v) for v in sys.argv[3:7])
data = open(src, 'rb').read()
h = struct.unpack('>25I', data[:100])  # XWD header: size, ..., bytes per line (12), colours (19)
off, bpl, lsb = h[0] + h[19] * 12, h[12], h[7] == 0
rows = []
for y in range(y0, y0 + ch):
    line = data[off + y * bpl + x0 * 4: off + y * bpl + (x0 + cw) * 4]
    px = bytearray(b'\0')
    for i in range(0, len(line), 4):
        px += bytes((line[i + 2], line[i + 1], line[i])) if lsb else line[i + 1:i + 4]
    rows.append(bytes(px))
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(dst, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', cw, ch, 8, 2, 0, 0, 0))
                      + chunk(b'IDAT', zlib.compress(b''.join(rows), 6)) + chunk(b'IEND', b''))
EOF
}

stop() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

performous_round() {
  local round=$1 dir="$work/hud-performous-$1" window keeper result
  # A home of its own each round: every start finds its songs as the first did (the song list
  # it caches would come up at another time than the keys below expect).
  local home="$work/performous-$round"
  mkdir -p "$dir" "$home/.config/performous"
  cat >"$home/.config/performous/config.xml" <<EOF
<?xml version="1.0"?>
<performous>
  <entry name="graphic/window_width" type="int" value="$perf_w"/>
  <entry name="graphic/window_height" type="int" value="$perf_h"/>
  <entry name="graphic/fullscreen" type="bool" value="false"/>
</performous>
EOF
  rm -f "$work/performous.log"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" "${hud[@]}" GALLIUM_HUD_DUMP_DIR="$dir" \
    /usr/games/performous >"$work/performous.log" 2>&1 &
  local pid=$!
  pids+=($pid)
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
  # The guitar stays in the song as long as it is played.
  (while kill -0 "$pid" 2>/dev/null; do xdotool key --window "$window" 1; sleep 1; done) \
    >/dev/null 2>&1 &
  keeper=$!
  pids+=($keeper)
  sleep 3
  result=$(measure "$pid" "$dir")
  snapshot "$window" "$shots/performous-round$round.png"
  kill "$keeper" 2>/dev/null || true
  stop "$pid"
  theirs=$result
}

trifret_round() {
  local round=$1 dir="$work/hud-trifret-$1" window result
  mkdir -p "$dir"
  rm -rf "$work/save"
  "${hud[@]}" GALLIUM_HUD_DUMP_DIR="$dir" "$trifret_bin" --start-song 6 --autoplay --save-dir "$work/save" --assets build/assets \
    >"$work/trifret.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  window=$(xdotool search --sync --name '^trifret$' | head -1)
  xdotool windowsize "$window" "$ours_w" "$ours_h"
  sleep 3
  result=$(measure "$pid" "$dir")
  snapshot "$window" "$shots/trifret-round$round.png"
  stop "$pid"
  ours=$result
}

echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1); load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "LP_NUM_THREADS=${LP_NUM_THREADS}, ${secs} s of play each, ${rounds} rounds"
results=()
for round in $(seq "$rounds"); do
  if ((round % 2)); then
    performous_round "$round"
    trifret_round "$round"
  else
    trifret_round "$round"
    performous_round "$round"
  fi
  results+=("$theirs $ours")
  read -r tc tf <<<"$theirs"
  read -r oc of <<<"$ours"
  awk -v r="$round" -v tc="$tc" -v tf="$tf" -v oc="$oc" -v of="$of" 'BEGIN {
    printf "round %d: Performous %.1f %% at %.1f fps (%.1f ms CPU a frame); trifret %.1f %% at %.1f fps (%.1f ms a frame)\n",
      r, tc, tf, tf ? 10 * tc / tf : 0, oc, of, of ? 10 * oc / of : 0 }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); the last frames: $shots/"
printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
rows = [[float(v) for v in line.split()] for line in sys.stdin if line.strip()]
def mmm(values, fmt):
    return "/".join(fmt % v for v in (min(values), statistics.median(values), max(values)))
pc = [r[0] for r in rows]; pf = [r[1] for r in rows]; tc = [r[2] for r in rows]; tf = [r[3] for r in rows]
pms = [10 * c / f for c, f in zip(pc, pf)]; tms = [10 * c / f for c, f in zip(tc, tf)]
print("min/median/max over %d rounds:" % len(rows))
print("  Performous: CPU %s %%, %s fps, %s ms CPU a frame" % (mmm(pc, "%.1f"), mmm(pf, "%.1f"), mmm(pms, "%.1f")))
print("  trifret:    CPU %s %%, %s fps, %s ms CPU a frame" % (mmm(tc, "%.1f"), mmm(tf, "%.1f"), mmm(tms, "%.1f")))
print("  ratio trifret / Performous: CPU %s; CPU a frame %s" % (
    mmm([t / p for t, p in zip(tc, pc)], "%.2f"), mmm([t / p for t, p in zip(tms, pms)], "%.2f")))
'
