#!/usr/bin/env python3
"""Seeds at the readers' bounds, for the fuzz targets: the largest charts the readers take
(8 MiB, 50000 notes in a difficulty, 100000 tempo changes) and one past each bound, the
largest label, and one that inflates far past its size.

    make_seeds.py OUT_DIR     writes OUT_DIR/text_chart/, OUT_DIR/midi_chart/, OUT_DIR/png/
"""
import os
import random
import struct
import sys
import zlib

MAX_BYTES = 8 << 20
MAX_NOTES = 50000
MAX_TEMPOS = 100000
DIFFICULTIES = ("Easy", "Medium", "Hard", "Expert")


def put(path, data):
    """Writes only what changed, so that a configure run leaves the corpus alone."""
    if os.path.exists(path) and os.path.getsize(path) == len(data):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def pad_to(data, size, filler):
    assert len(data) <= size, (len(data), size)
    return filler(size - len(data))


# ---- notes.chart ----

def text_chart(notes=MAX_NOTES, tempos=MAX_TEMPOS, size=None, parts=DIFFICULTIES):
    # 24 ticks of 192 a beat at 120 beats a minute: 62.5 ms a note, 50000 in 52 minutes.
    lines = ["[Song]", "{", "  Resolution = 192", "  Offset = 0", "}", "[SyncTrack]", "{"]
    lines += ["  %d = B 120000" % t for t in range(tempos)]
    lines.append("}")
    for d in parts:
        lines += ["[%sSingle]" % d, "{"]
        lines += ["  %d = N %d 0" % (192 + 24 * i, i % 5) for i in range(notes)]
        lines.append("}")
    body = ("\n".join(lines) + "\n").encode()
    if size is None:
        return body
    events = b"[Events]\n{\n"
    close = b"}\n"
    room = size - len(body) - len(events) - len(close)
    line = b'  0 = E "pad"\n'
    pad = line * (room // len(line))
    pad += b" " * (room - len(pad))  # blank tail: trimmed as an empty line
    out = body + events + pad + close
    assert len(out) == size, len(out)
    return out


# ---- notes.mid ----

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def track(events):
    body = b"".join(events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def midi(notes=MAX_NOTES, tempos=MAX_TEMPOS, size=None, bases=(60, 72, 84, 96)):
    # 480 ticks a beat; tempo changes one tick apart, notes 30 ticks apart, every difficulty at
    # once (its five keys in turn).
    tempo = [b"\x00\xff\x03\x05tempo"]
    tempo += [b"\x01\xff\x51\x03" + (500000 + (i % 7)).to_bytes(3, "big") for i in range(tempos)]
    guitar = [b"\x00\xff\x03\x0bPART GUITAR"]
    for i in range(notes):
        for d, base in enumerate(bases):
            key = base + i % 5
            guitar.append((b"\x1e" if d == 0 else b"\x00") + bytes([0x90, key, 100]))
        for base in bases:
            guitar.append(b"\x00" + bytes([0x90, base + i % 5, 0]))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, 480)
    out = header + track(tempo) + track(guitar)
    if size is None:
        return out
    # A chunk of an unknown type, which readers skip, fills the file to its size.
    room = size - len(out) - 8
    assert room >= 0
    return out + b"XPAD" + struct.pack(">I", room) + b"\x00" * room


# ---- PNG ----

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, colour, depth, rows, interlace=0, extra_chunks=b"", compress=9):
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace)
    data = zlib.compress(rows, compress)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra_chunks +
            chunk(b"IDAT", data) + chunk(b"IEND", b""))



def zeros_stream(n):
    c = zlib.compressobj(9)
    block = b"\x00" * (1 << 22)
    out = []
    while n > 0:
        k = min(n, len(block))
        out.append(c.compress(block[:k]))
        n -= k
    out.append(c.flush())
    return b"".join(out)


def main():
    out = sys.argv[1]
    # Made once for each version of this script.
    with open(__file__, "rb") as f:
        version = "%08x\n" % zlib.crc32(f.read())
    stamp = os.path.join(out, "made-by")
    if os.path.exists(stamp) and open(stamp).read() == version:
        return
    rng = random.Random(7)
    for d in ("text_chart", "midi_chart", "png"):
        os.makedirs(os.path.join(out, d), exist_ok=True)
        for old in os.listdir(os.path.join(out, d)):  # what an older version made
            os.remove(os.path.join(out, d, old))

    t = os.path.join(out, "text_chart")
    # One difficulty at its bound keeps each run of the largest seed short (the bound is per
    # difficulty); the rest of the 8 MiB is lines the reader skips.
    put(os.path.join(t, "at_every_bound.chart"), text_chart(size=MAX_BYTES, parts=("Expert",)))
    put(os.path.join(t, "one_byte_over.chart"), text_chart(size=MAX_BYTES + 1))
    put(os.path.join(t, "one_note_over.chart"), text_chart(notes=MAX_NOTES + 1, tempos=1, parts=("Expert",)))
    put(os.path.join(t, "one_tempo_over.chart"), text_chart(notes=1, tempos=MAX_TEMPOS + 1))

    m = os.path.join(out, "midi_chart")
    put(os.path.join(m, "at_every_bound.mid"), midi(size=MAX_BYTES, bases=(96,)))
    put(os.path.join(m, "one_byte_over.mid"), midi(notes=10, tempos=10, size=MAX_BYTES + 1))
    put(os.path.join(m, "one_note_over.mid"), midi(notes=MAX_NOTES + 1, tempos=1, bases=(96,)))
    put(os.path.join(m, "one_tempo_over.mid"), midi(notes=1, tempos=MAX_TEMPOS + 1))

    p = os.path.join(out, "png")
    # The largest label: 1024 a side, noise (so it stays near 4 MiB compressed).
    w, h = 1024, 1020
    rows = b"".join(b"\x00" + rng.randbytes(w * 4) for _ in range(h))
    put(os.path.join(p, "label_at_bound.png"), png(w, h, 6, 8, rows, compress=0))
    # 1024 x 1024 that inflates to a gigabyte: the picture needs 4 MiB of it.
    ihdr = struct.pack(">IIBBBBB", 1024, 1024, 8, 6, 0, 0, 0)
    bomb = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zeros_stream(1 << 30)) +
            chunk(b"IEND", b""))
    put(os.path.join(p, "inflates_past_its_size.png"), bomb)
    with open(stamp, "w") as f:
        f.write(version)


if __name__ == "__main__":
    main()
