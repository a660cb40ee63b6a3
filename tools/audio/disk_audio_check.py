#!/usr/bin/env python3
"""What the desktop game sent to the sound card, checked against its recordings.

Run the game twice on SDL's disk audio driver, once without taps and once with --autoplay, e.g.

  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/plain.raw \
    build/trifret --start-song 12 --frames 330 --save-dir /tmp/a
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/auto.raw \
    build/trifret --start-song 12 --frames 330 --save-dir /tmp/b --autoplay
  sox build/assets/sounds/slot26.ogg -t f32 -c 2 -r 44100 /tmp/back.raw
  sox build/assets/sounds/slot27.ogg -t f32 -c 2 -r 44100 /tmp/lead.raw
  tools/audio/disk_audio_check.py /tmp/plain.raw /tmp/auto.raw /tmp/back.raw /tmp/lead.raw

It aligns each output with the backing track and prints, per half second, how much of the output
is not the backing, next to the lead track's level and their correlation: without taps the rest
should be silence; with autoplay it should be exactly the lead from the first hit on.
"""
import array
import math
import sys

R = 44100


def load(path):
    a = array.array("f")
    a.frombytes(open(path, "rb").read())
    return [(a[i] + a[i + 1]) / 2 for i in range(0, len(a) - 1, 2)]


def rms(x):
    return math.sqrt(sum(v * v for v in x) / max(1, len(x)))


def corr(a, b):
    n = min(len(a), len(b))
    s = sum(a[i] * b[i] for i in range(n))
    return s / math.sqrt(sum(v * v for v in a[:n]) * sum(v * v for v in b[:n]) + 1e-30)


def align(out, back, at=2.0, span=2205, max_lag=0.15):
    best = None
    p = int(at * R)
    for d in range(0, int(max_lag * R)):
        s = 0.0
        for i in range(0, span, 3):
            e = out[p + d + i] - back[p + i]
            s += e * e
        if best is None or s < best[0]:
            best = (s, d)
    return best[1]


def report(name, out, back, lead, seconds):
    lag = align(out, back)
    print(f"{name}: the backing's first sample is at {lag / R:.4f} s of the output")
    for k in range(int(seconds * 2)):
        a, b = int(k * R / 2), int((k + 1) * R / 2)
        rest = [out[lag + i] - back[i] for i in range(a, b)]
        lr = rms(lead[a:b])
        c = f"  corr {corr(rest, lead[a:b]):.3f}" if lr > 1e-4 else ""
        print(f"  {a / R:4.1f}-{b / R:4.1f} s: output minus backing rms {rms(rest):.5f} | lead rms {lr:.5f}{c}")


def main():
    plain, auto, back, lead = (load(p) for p in sys.argv[1:5])
    seconds = min(len(plain), len(auto)) / R - 1
    report("no taps", plain, back, lead, seconds)
    report("autoplay", auto, back, lead, seconds)


if __name__ == "__main__":
    main()
