#!/usr/bin/env python3
"""Writes the thirteen chart files in assets/charts/ and checks them.

Every song is composed the same way, from a hand-written form (sections of bars, each with a
density level and a phrase length):

  1. rhythm: each bar gets a number of onsets from its section's level and its place in the phrase
     (phrases end on a sparser cadence bar), then a one-bar rhythm pattern with that many eighths;
     bars that repeat a role inside a phrase repeat its pattern;
  2. a few sixteenth pickups in the busy sections (only where a beat splits into whole sixteenths);
  3. chords (two lanes at one instant) on the strongest accents: downbeats of choruses first;
  4. lanes: a seeded melodic walk (steps and repeats, rare leaps; repeated bars echo their
     phrase's first bar), then a cost-guided repair that reaches the exact per-lane note counts;
  5. the file lists the notes lane by lane inside two or three spans of the song.

The note totals, first and last chart times and chord counts are fixed per song (table SONGS);
the composition fills in the rest. Only the standard library is used and every random choice
comes from a seeded generator, so running the script twice gives identical files.

Usage: make_charts.py [--check]   (--check: compare against the committed files, write nothing)
"""

from __future__ import annotations

import math
import random
import sys
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
OUT_DIR = ROOT / "assets" / "charts"

MIN_SAME_LANE_GAP = 6  # ticks; closer notes in one lane are not playable


@dataclass
class Section:
    kind: str  # intro, verse, pre, chorus, solo, bridge, break, outro
    bars: int
    level: float  # relative density
    phrase: int = 4  # phrase length in bars


@dataclass
class Song:
    number: int
    title: str
    fps: int  # ticks per second
    beat: int  # ticks per beat (even, so eighths are whole ticks)
    first_beat: int
    min_t: int
    max_t: int
    lanes: tuple[int, int, int]  # entries per lane, repeats included
    chords2: int  # instants with exactly two lanes
    chords3: int  # instants with all three lanes
    sixteenths: int  # sixteenth pickups (off the eighth grid)
    groups: int  # spans of the song listed lane by lane in the file
    form: list[Section]
    feel: str  # for the header comment
    echo: dict | None = None  # song 7: repeated copies per lane


S = Section
SONGS: list[Song] = [
    Song(1, "Ember Road", 27, 14, 51, 51, 3160, (51, 43, 28), 12, 1, 0, 3,
         [S("intro", 4, 1.0), S("verse", 8, 2.0), S("chorus", 8, 3.0), S("break", 2, 0.0, 2),
          S("verse", 8, 2.0), S("chorus", 8, 3.0, 8), S("bridge", 4, 1.2), S("chorus", 8, 3.2),
          S("outro", 6, 1.0)],
         "easy mid-tempo rock, quarter and half notes"),
    Song(2, "Glass Harbour", 27, 12, 68, 68, 2288, (79, 73, 33), 17, 0, 6, 2,
         [S("intro", 2, 1.0, 2), S("verse", 8, 2.0), S("pre", 4, 2.6), S("chorus", 8, 3.4, 8),
          S("verse", 8, 2.0), S("chorus", 8, 3.4, 8), S("bridge", 4, 1.4), S("chorus", 4, 3.8)],
         "bright pop shuffle of eighths, low register"),
    Song(3, "Midnight Kiln", 30, 22, 484, 484, 3719, (50, 72, 52), 35, 0, 0, 3,
         [S("intro", 4, 1.0), S("verse", 8, 2.0), S("chorus", 8, 3.2), S("bridge", 4, 1.4),
          S("verse", 4, 2.2), S("chorus", 8, 3.4, 8), S("outro", 1, 1.0, 1)],
         "slow heavy groove, chords on the downbeats"),
    Song(4, "Copper Sky", 30, 14, 325, 325, 2607, (101, 106, 69), 50, 0, 0, 2,
         [S("intro", 2, 2.5, 2), S("verse", 8, 3.0), S("chorus", 8, 4.5), S("verse", 8, 3.0),
          S("chorus", 8, 4.5, 8), S("solo", 4, 4.0), S("outro", 3, 2.0, 3)],
         "driving rock, steady eighth-note riffs"),
    Song(5, "Static Bloom", 30, 10, 81, 81, 3886, (92, 118, 79), 11, 0, 0, 3,
         [S("intro", 8, 1.0, 8), S("verse", 16, 2.0, 8), S("pre", 8, 2.5, 8),
          S("chorus", 16, 3.5, 8), S("break", 4, 0.5), S("verse", 16, 2.0, 8),
          S("chorus", 16, 3.5, 8), S("bridge", 8, 1.5, 8), S("outro", 3, 1.0, 3)],
         "fast punk, notes alternate lanes on the quick eighths"),
    Song(6, "Thousand Frets", 30, 12, 76, 76, 3155, (187, 231, 148), 126, 0, 24, 3,
         [S("intro", 4, 3.0), S("verse", 8, 4.0), S("pre", 4, 4.5), S("chorus", 8, 5.0),
          S("verse", 8, 4.0), S("pre", 4, 4.5), S("chorus", 8, 5.0), S("solo", 8, 5.0, 8),
          S("chorus", 8, 5.0), S("outro", 4, 3.0)],
         "shred showcase: eighth-note runs with double stops"),
    Song(7, "Echo Chamber", 30, 20, 154, 154, 4267, (115, 172, 97), 1, 0, 8, 3,
         [S("intro", 4, 1.5), S("verse", 8, 2.5), S("chorus", 8, 3.5), S("verse", 8, 2.5),
          S("chorus", 8, 3.5, 8), S("bridge", 4, 1.5), S("chorus", 8, 4.0),
          S("outro", 3, 1.0, 3)],
         "spacious delay-guitar song: most notes sound twice or three times",
         # per lane: distinct notes, notes listed twice, notes listed three times
         echo={"distinct": (64, 96, 55), "doubles": (39, 58, 32), "triples": (6, 9, 5)}),
    Song(8, "Northbound", 30, 16, 75, 75, 3791, (113, 131, 103), 65, 1, 12, 3,
         [S("intro", 4, 2.0), S("verse", 8, 3.0), S("pre", 4, 3.5), S("chorus", 8, 4.0),
          S("verse", 8, 3.0), S("pre", 4, 3.5), S("chorus", 8, 4.0), S("bridge", 4, 2.0),
          S("chorus", 8, 4.5, 8), S("outro", 2, 1.5, 2)],
         "road-trip rock, chorus chords and sixteenth pickups"),
    Song(9, "Velvet Engine", 30, 14, 198, 198, 3794, (86, 126, 94), 34, 0, 0, 3,
         [S("intro", 4, 1.5), S("verse", 8, 2.5), S("chorus", 8, 3.5), S("verse", 8, 2.5),
          S("chorus", 8, 3.5), S("solo", 8, 4.0, 8), S("bridge", 4, 1.5), S("chorus", 8, 3.5),
          S("outro", 8, 2.0)],
         "funky mid-tempo, syncopated eighths"),
    Song(10, "Paper Lanterns", 30, 18, 120, 120, 2874, (58, 94, 56), 32, 0, 0, 2,
         [S("intro", 2, 2.0, 2), S("verse", 8, 3.0), S("chorus", 8, 4.0), S("verse", 8, 3.0),
          S("bridge", 4, 2.0), S("chorus", 8, 4.0, 8)],
         "folk pop, melody around the middle lane"),
    Song(11, "Slow Tide", 30, 28, 112, 112, 2687, (28, 42, 19), 24, 0, 2, 2,
         [S("intro", 2, 1.0, 2), S("verse", 8, 2.5), S("chorus", 8, 3.5), S("outro", 5, 1.5)],
         "slow ballad, long notes and many two-note chords"),
    Song(12, "First Light", 30, 24, 147, 147, 2437, (27, 43, 25), 3, 0, 0, 2,
         [S("intro", 2, 1.5, 2), S("verse", 8, 3.0), S("chorus", 8, 4.0), S("outro", 6, 2.0)],
         "gentle first song, single notes stepping between lanes"),
]

# One-bar rhythms in eighths (0..7), by number of onsets.
PATTERNS: dict[int, list[tuple[int, ...]]] = {
    0: [()],
    1: [(0,)],
    2: [(0, 4), (0, 6), (0, 3), (0, 2)],
    3: [(0, 2, 4), (0, 3, 6), (0, 4, 6), (0, 2, 6), (0, 3, 4)],
    4: [(0, 2, 4, 6), (0, 3, 4, 6), (0, 2, 3, 4), (0, 1, 2, 4), (0, 2, 4, 5)],
    5: [(0, 2, 3, 4, 6), (0, 1, 2, 4, 6), (0, 2, 4, 5, 6), (0, 3, 4, 6, 7), (0, 2, 4, 6, 7)],
    6: [(0, 1, 2, 4, 5, 6), (0, 2, 3, 4, 6, 7), (0, 1, 2, 3, 4, 6), (0, 2, 3, 4, 5, 6),
        (0, 1, 2, 4, 6, 7)],
    7: [(0, 1, 2, 3, 4, 5, 6), (0, 1, 2, 4, 5, 6, 7), (0, 2, 3, 4, 5, 6, 7),
        (0, 1, 2, 3, 4, 6, 7)],
    8: [(0, 1, 2, 3, 4, 5, 6, 7)],
}
# Phrase endings hold a long note rather than running on.
CADENCES: dict[int, list[tuple[int, ...]]] = {
    1: [(0,)],
    2: [(0, 4), (0, 2)],
    3: [(0, 2, 4), (0, 1, 2)],
    4: [(0, 1, 2, 4), (0, 2, 3, 4)],
}
# Roles and relative weights of the bars of a phrase; a role that comes back repeats its rhythm.
PHRASES = {
    1: (["E"], [0.5]),
    2: (["A", "E"], [1.0, 0.6]),
    3: (["A", "B", "E"], [1.0, 1.0, 0.55]),
    4: (["A", "B", "A", "E"], [1.0, 1.0, 1.0, 0.55]),
    8: (["A", "B", "A", "C", "A", "B", "D", "E"], [1.0, 1.0, 1.0, 0.7, 1.0, 1.0, 1.1, 0.4]),
}
BUSY = {"chorus", "solo", "pre"}


@dataclass
class Bar:
    index: int
    section: int
    kind: str
    level: float
    phrase_id: int
    phrase_in_section: int
    role: str
    weight: float
    allowed: list[int]  # eighth positions inside the chart's time range
    count: int = 0
    variant: bool = False  # count moved off its role's, so it gets its own pattern
    pattern: tuple[int, ...] = ()


@dataclass
class Instant:
    t: int
    bar: int
    pos: float  # eighth position in the bar (x.5 for sixteenths)
    size: int = 1  # lanes sounding together
    lanes: tuple[int, ...] = ()
    accent: float = 0.0


def stable_rng(*key) -> random.Random:
    return random.Random("/".join(str(k) for k in key))


def split_phrases(bars: int, length: int) -> list[int]:
    out = []
    while bars > 0:
        n = min(length, bars)
        if n not in PHRASES:
            n = max(k for k in PHRASES if k <= n)
        out.append(n)
        bars -= n
    return out


def layout(song: Song) -> list[Bar]:
    bar_ticks = 4 * song.beat
    eighth = song.beat // 2
    span = song.max_t - song.first_beat
    last_bar, offset = divmod(span, bar_ticks)
    n_bars = last_bar + (1 if 2 * offset >= bar_ticks else 0)
    total = sum(s.bars for s in song.form)
    if total != n_bars:
        raise SystemExit(f"song {song.number}: form has {total} bars, the chart needs {n_bars}")
    bars: list[Bar] = []
    phrase_id = 0
    for si, sec in enumerate(song.form):
        for pk, plen in enumerate(split_phrases(sec.bars, sec.phrase)):
            roles, weights = PHRASES[plen]
            for role, w in zip(roles, weights):
                b = len(bars)
                allowed = [p for p in range(8) if song.first_beat + (8 * b + p) * eighth
                           <= song.max_t - MIN_SAME_LANE_GAP]
                bars.append(Bar(b, si, sec.kind, sec.level, phrase_id, pk, role, w * sec.level,
                                allowed))
            phrase_id += 1
    return bars


def allocate_counts(song: Song, bars: list[Bar], grid_total: int) -> None:
    """Onsets per bar: proportional to weight, equal for a role within a phrase, exact total."""
    wsum = sum(b.weight for b in bars)
    real = [grid_total * b.weight / wsum for b in bars]
    by_role: dict[tuple[int, str], list[Bar]] = {}
    for b in bars:
        by_role.setdefault((b.phrase_id, b.role), []).append(b)
    for group in by_role.values():
        avg = sum(real[b.index] for b in group) / len(group)
        for b in group:
            b.count = min(len(b.allowed), round(avg))
    bars[0].count = max(1, bars[0].count)  # the chart's first note opens bar 1
    diff = grid_total - sum(b.count for b in bars)
    rng = stable_rng("alloc", song.number)
    jitter = [rng.random() * 1e-3 for _ in bars]
    while diff != 0:
        step = 1 if diff > 0 else -1
        # Largest remainder first; prefer single (cadence) roles, then full phrases.
        cands = [b for b in bars if (b.count < len(b.allowed) if step > 0 else
                                     b.count > (1 if b.index == 0 else 0)) and b.weight > 0]
        if not cands:
            raise SystemExit(f"song {song.number}: bars cannot hold {grid_total} onsets")
        best = max(cands, key=lambda b: step * (real[b.index] - b.count) + jitter[b.index] +
                   (0.3 if len(by_role[(b.phrase_id, b.role)]) == 1 else 0.0))
        best.count += step
        best.variant = True
        diff -= step


def choose_patterns(song: Song, bars: list[Bar]) -> None:
    for b in bars:
        # Keyed by section kind and place, so a chorus that comes back keeps its rhythms.
        key = ("pattern", song.number, b.kind, b.phrase_in_section, b.role,
               b.index if b.variant else "", b.count)
        rng = stable_rng(*key)
        pool = CADENCES.get(b.count, []) if b.role == "E" else []
        pool = pool or PATTERNS[b.count]
        fitting = [p for p in pool if all(x in b.allowed for x in p)]
        if b.index == 0:
            fitting = [p for p in fitting if 0 in p]
        if fitting:
            b.pattern = rng.choice(fitting)
        else:  # a bar cut short by the chart's end: keep the strongest allowed eighths
            order = [0, 4, 2, 6, 1, 3, 5, 7]
            b.pattern = tuple(sorted([p for p in order if p in b.allowed][:b.count]))


def metric_weight(pos: float) -> float:
    if pos == 0:
        return 4.0
    if pos == 4:
        return 3.0
    if pos in (2, 6):
        return 2.0
    if pos == int(pos):
        return 1.0
    return 0.0


def build_instants(song: Song, bars: list[Bar]) -> list[Instant]:
    eighth = song.beat // 2
    out: list[Instant] = []
    for b in bars:
        for p in b.pattern:
            t = song.first_beat + (8 * b.index + p) * eighth
            out.append(Instant(t, b.index, p))
    out.sort(key=lambda i: i.t)
    assert out[0].t == song.min_t
    # Sixteenth pickups into a beat, one per bar at most.
    if song.sixteenths:
        if song.beat % 4:
            raise SystemExit(f"song {song.number}: a beat of {song.beat} ticks has no sixteenths")
        onset = {i.t for i in out}
        rng = stable_rng("sixteenths", song.number)
        cands = []
        for i in out:
            b = bars[i.bar]
            if b.kind in BUSY and i.pos in (2, 4, 6):
                # A pickup after a silent eighth reads best; a fill between two eighths also works.
                lead_in = 1.0 if i.t - eighth not in onset else 0.0
                cands.append((b.level + lead_in + metric_weight(i.pos) * 0.1 + rng.random(), i))
        cands.sort(key=lambda c: -c[0])
        used_bars: set[int] = set()
        added = []
        for _, i in cands:
            if len(added) == song.sixteenths:
                break
            if i.bar in used_bars:
                continue
            used_bars.add(i.bar)
            added.append(Instant(i.t - eighth // 2, i.bar, i.pos - 0.5))
        if len(added) < song.sixteenths:
            raise SystemExit(f"song {song.number}: room for only {len(added)} sixteenths")
        out.extend(added)
    out.append(Instant(song.max_t, len(bars), 0.0))  # the closing hit
    out.sort(key=lambda i: i.t)
    # Lane constraints only ever link neighbours: any instant's second neighbour is far enough.
    for a, c in zip(out, out[2:]):
        assert c.t - a.t >= MIN_SAME_LANE_GAP, (song.number, a.t, c.t)
    for a, b in zip(out, out[1:]):
        assert b.t - a.t >= 2, (song.number, a.t, b.t)
    for i in out:
        kind = bars[i.bar].kind if i.bar < len(bars) else "outro"
        level = bars[i.bar].level if i.bar < len(bars) else 1.0
        phrase_start = i.bar < len(bars) and bars[i.bar].role == "A" and \
            (i.bar == 0 or bars[i.bar - 1].phrase_id != bars[i.bar].phrase_id)
        i.accent = level + metric_weight(i.pos) + (1.0 if phrase_start else 0.0) + \
            (0.5 if kind == "chorus" else 0.0)
    return out


def on_grid(song: Song, t: int) -> bool:
    return (t - song.first_beat) % (song.beat // 2) == 0


def choose_chords(song: Song, inst: list[Instant]) -> None:
    rng = stable_rng("chords", song.number)
    order = sorted(range(len(inst)), key=lambda k: -(inst[k].accent + rng.random() * 0.5))

    def near(k: int) -> list[int]:
        return [j for j in (k - 1, k + 1) if 0 <= j < len(inst)
                and abs(inst[j].t - inst[k].t) < MIN_SAME_LANE_GAP]

    def pick(size: int, count: int) -> None:
        chosen = 0
        for k in order:
            if chosen == count:
                return
            i = inst[k]
            if i.size != 1 or not on_grid(song, i.t) or k in (0, len(inst) - 1):
                continue
            nb = near(k)
            if size == 3 and nb:
                continue
            if len(nb) > 1 or any(inst[j].size > 1 for j in nb):
                continue
            i.size = size
            chosen += 1
        if chosen < count:
            raise SystemExit(f"song {song.number}: only {chosen} places for {size}-lane chords")

    pick(3, song.chords3)
    pick(2, song.chords2)


SETS = {1: [(1,), (2,), (3,)], 2: [(1, 2), (2, 3), (1, 3)], 3: [(1, 2, 3)]}
# Register each kind of section leans to: verses low, choruses high.
REGISTER = {"intro": (1.2, 1.0, 0.7), "verse": (1.3, 1.0, 0.7), "pre": (1.0, 1.1, 1.0),
            "chorus": (0.8, 1.0, 1.3), "solo": (0.7, 1.0, 1.4), "bridge": (1.0, 1.3, 0.8),
            "break": (1.0, 1.0, 1.0), "outro": (1.2, 1.0, 0.8)}


WIDE = (1, 3)  # the outer lanes together: a stretch, so used more sparingly than neighbours


def centre(s: tuple[int, ...]) -> float:
    return sum(s) / len(s)


def step_cost(a: Instant, b: Instant) -> float:
    d = abs(centre(a.lanes) - centre(b.lanes))
    cost = {0.0: 0.35, 0.5: 0.1, 1.0: 0.0, 1.5: 0.8, 2.0: 2.5}[d]
    if b.t - a.t > 16 * MIN_SAME_LANE_GAP:  # after a rest the melody may start anywhere
        cost *= 0.3
    return cost


def clash(a: tuple[int, ...], b: tuple[int, ...]) -> bool:
    return bool(set(a) & set(b))


def assign_lanes(song: Song, bars: list[Bar], inst: list[Instant], target: tuple[int, ...],
                 ) -> None:
    rng = stable_rng("lanes", song.number)
    n = len(inst)
    total = sum(target)
    counts = [0, 0, 0, 0]
    first_of_role: dict[tuple[int, str], int] = {}
    motif: dict[tuple[int, str], dict[float, tuple[int, ...]]] = {}
    prev: Instant | None = None
    placed = 0
    for i in inst:
        b = bars[i.bar] if i.bar < len(bars) else None
        options = [s for s in SETS[i.size] if prev is None
                   or i.t - prev.t >= MIN_SAME_LANE_GAP or not clash(prev.lanes, s)]
        chosen = None
        if b is not None:
            key = (b.phrase_id, b.role)
            first_of_role.setdefault(key, b.index)
            if first_of_role[key] != b.index and not b.variant:
                echo = motif.get(key, {}).get(i.pos)
                if echo in options and rng.random() < 0.85:
                    chosen = echo
        if chosen is None:
            reg = REGISTER[b.kind if b else "outro"]
            weights = []
            for s in options:
                w = 1.0 - 0.75 * (s == WIDE)
                if prev is not None:
                    i.lanes = s
                    w *= math.exp(-1.5 * step_cost(prev, i))
                for lane in s:
                    expected = target[lane - 1] * (placed + len(s)) / total
                    w *= reg[lane - 1] * math.exp(0.35 * max(-6.0, min(6.0,
                                                                       expected - counts[lane])))
                weights.append(w)
            chosen = rng.choices(options, weights)[0]
        i.lanes = chosen
        if b is not None and first_of_role[(b.phrase_id, b.role)] == b.index:
            motif.setdefault((b.phrase_id, b.role), {})[i.pos] = chosen
        for lane in chosen:
            counts[lane] += 1
        placed += len(chosen)
        prev = i

    # Repair: move single lanes from over-full to short lanes where the melody minds least.
    def local_cost(k: int) -> float:
        c = 1.0 if inst[k].lanes == WIDE else 0.0
        if k > 0:
            c += step_cost(inst[k - 1], inst[k])
        if k + 1 < n:
            c += step_cost(inst[k], inst[k + 1])
        return c

    def feasible(k: int, s: tuple[int, ...]) -> bool:
        for j in (k - 1, k + 1):
            if 0 <= j < n and abs(inst[j].t - inst[k].t) < MIN_SAME_LANE_GAP \
                    and clash(inst[j].lanes, s):
                return False
        return True

    jitter = stable_rng("repair", song.number)
    noise = [jitter.random() * 0.05 for _ in range(n)]
    while any(counts[lane] != target[lane - 1] for lane in (1, 2, 3)):
        best = None
        for k, i in enumerate(inst):
            old = i.lanes
            here = local_cost(k)
            for s in SETS[i.size]:
                if s == old:
                    continue
                gone = set(old) - set(s)
                come = set(s) - set(old)
                if any(counts[g] <= target[g - 1] for g in gone) or \
                        any(counts[c] >= target[c - 1] for c in come):
                    continue
                if not feasible(k, s):
                    continue
                i.lanes = s
                delta = local_cost(k) - here + noise[k]
                i.lanes = old
                if best is None or delta < best[0]:
                    best = (delta, k, s)
        if best is None:
            raise SystemExit(f"song {song.number}: lane counts cannot be reached")
        _, k, s = best
        for lane in inst[k].lanes:
            counts[lane] -= 1
        inst[k].lanes = s
        for lane in s:
            counts[lane] += 1


def compose(song: Song) -> tuple[list[tuple[int, int]], list[Bar], list[Instant]]:
    bars = layout(song)
    if song.echo:
        distinct = song.echo["distinct"]
    else:
        distinct = song.lanes
    n_instants = sum(distinct) - song.chords2 - 2 * song.chords3
    grid_total = n_instants - song.sixteenths - 1  # the closing hit is placed on its own
    allocate_counts(song, bars, grid_total)
    choose_patterns(song, bars)
    inst = build_instants(song, bars)
    assert len(inst) == n_instants, (song.number, len(inst), n_instants)
    choose_chords(song, inst)
    assign_lanes(song, bars, inst, distinct)
    notes = [(lane, i.t) for i in inst for lane in i.lanes]
    if song.echo:
        notes = add_echoes(song, inst, notes)
    return notes, bars, inst


def add_echoes(song: Song, inst: list[Instant], notes: list[tuple[int, int]]):
    """Song 7 lists its accented notes two or three times: the echoes of the delay guitar."""
    accent = {i.t: i.accent for i in inst}
    rng = stable_rng("echo", song.number)
    out = list(notes)
    for lane in (1, 2, 3):
        mine = [n for n in notes if n[0] == lane]
        mine.sort(key=lambda n: -(accent[n[1]] + rng.random() * 0.8))
        triples = song.echo["triples"][lane - 1]
        doubles = song.echo["doubles"][lane - 1]
        for k, n in enumerate(mine[:triples + doubles]):
            out.extend([n] * (2 if k < triples else 1))
    return out


def spans(song: Song, bars: list[Bar]) -> list[tuple[int, int, str]]:
    """Splits the song at section boundaries into song.groups spans of about equal length."""
    n = len(bars)
    starts = [0]
    edges = [b.index for b in bars if b.index and b.section != bars[b.index - 1].section]
    for g in range(1, song.groups):
        want = n * g / song.groups
        starts.append(min(edges, key=lambda e: abs(e - want)))
    starts = sorted(set(starts))
    out = []
    for k, s in enumerate(starts):
        e = starts[k + 1] if k + 1 < len(starts) else n + 1
        kinds = []
        for b in bars[s:min(e, n)]:
            if not kinds or kinds[-1] != b.kind:
                kinds.append(b.kind)
        out.append((s, e, ", ".join(kinds)))
    return out


def fmt_bpm(song: Song) -> str:
    bpm = 60.0 * song.fps / song.beat
    text = f"{bpm:.10f}".rstrip("0").rstrip(".")
    return text


def render(song: Song, notes: list[tuple[int, int]], bars: list[Bar]) -> str:
    bar_ticks = 4 * song.beat
    lines = [
        f"# {song.title} (song {song.number}): {song.feel}.",
        f"# {fmt_bpm(song)} bpm at {song.fps} ticks/s: a beat is {song.beat} ticks, a bar "
        f"{bar_ticks}; first_beat is bar 1.",
        "# Written by tools/charts/make_charts.py: change the script, not this file.",
        f"bpm {fmt_bpm(song)}",
        f"first_beat {song.first_beat}",
    ]
    for s, e, kinds in spans(song, bars):
        lo = song.first_beat + s * bar_ticks
        hi = song.first_beat + e * bar_ticks
        for lane in (1, 2, 3):
            run = sorted(n for n in notes if n[0] == lane and lo <= n[1] < hi)
            if not run:
                continue
            last = str(e) if e <= len(bars) else "end"
            lines.append(f"# bars {s + 1}-{last} ({kinds}), lane {lane}")
            lines.extend(f"{n[0]} {n[1]}" for n in run)
    return "\n".join(lines) + "\n"


def tutorial() -> tuple[str, list[tuple[int, int, bool]]]:
    """The tutorial: one halting note, then a short line of lane-1 notes on the beat, two chords."""
    beat, first = 20, 55  # 90 bpm at 30 ticks/s
    ones = [first + beat * k for k in (5, 7, 9, 11, 12, 14, 16, 18, 20, 22)] + [550]
    twos = [first + beat * 12, first + beat * 20]  # chords on the downbeats of bars 4 and 6
    entries = [(1, t, False) for t in ones] + [(2, t, False) for t in twos] + [(1, first, True)]
    lines = [
        "# Tutorial: lane-1 notes on the beat after the halting note, two chords with lane 2.",
        "# 90 bpm at 30 ticks/s: a beat is 20 ticks; first_beat is bar 1.",
        "# Written by tools/charts/make_charts.py: change the script, not this file.",
        "bpm 90",
        f"first_beat {first}",
        "# lane 1",
    ]
    for lane, t, tut in entries:
        if lane == 2 and t == twos[0]:
            lines.append("# lane 2")
        if tut:
            lines.append("# the halting note, listed last")
        lines.append(f"{lane} {t}" + (" tutorial" if tut else ""))
    return "\n".join(lines) + "\n", entries


# --- checks: the same figures the C++ test asserts, plus the musical sanity figures -----------

EXPECTED = {  # lanes, entries, min t, max t, 2-lane instants, 3-lane instants, repeated entries
    1: ((51, 43, 28), 122, 51, 3160, 12, 1, 0),
    2: ((79, 73, 33), 185, 68, 2288, 17, 0, 0),
    3: ((50, 72, 52), 174, 484, 3719, 35, 0, 0),
    4: ((101, 106, 69), 276, 325, 2607, 50, 0, 0),
    5: ((92, 118, 79), 289, 81, 3886, 11, 0, 0),
    6: ((187, 231, 148), 566, 76, 3155, 126, 0, 0),
    7: ((115, 172, 97), 384, 154, 4267, 1, 0, 169),
    8: ((113, 131, 103), 347, 75, 3791, 65, 1, 0),
    9: ((86, 126, 94), 306, 198, 3794, 34, 0, 0),
    10: ((58, 94, 56), 208, 120, 2874, 32, 0, 0),
    11: ((28, 42, 19), 89, 112, 2687, 24, 0, 0),
    12: ((27, 43, 25), 95, 147, 2437, 3, 0, 0),
    100: ((12, 2, 0), 14, 55, 550, 2, 0, 0),
}


def parse(text: str):
    bpm = first = None
    entries = []
    for raw in text.splitlines():
        words = raw.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "bpm":
            bpm = float(words[1])
        elif words[0] == "first_beat":
            first = int(words[1])
        else:
            entries.append((int(words[0]), int(words[1]), len(words) > 2))
    return bpm, first, entries


def check(number: int, fps: int, text: str) -> list[str]:
    bpm, first, entries = parse(text)
    lanes_exp, total, lo, hi, two, three, repeated = EXPECTED[number]
    problems = []
    lanes = tuple(sum(1 for e in entries if e[0] == k) for k in (1, 2, 3))
    if lanes != lanes_exp:
        problems.append(f"lanes {lanes}")
    ts = [e[1] for e in entries]
    if len(entries) != total or min(ts) != lo or max(ts) != hi:
        problems.append(f"entries {len(entries)} range {min(ts)}..{max(ts)}")
    at: dict[int, set[int]] = {}
    for lane, t, _ in entries:
        at.setdefault(t, set()).add(lane)
    if sum(len(v) == 2 for v in at.values()) != two or sum(len(v) == 3 for v in at.values()) != three:
        problems.append("shared instants")
    pairs = {(e[0], e[1]) for e in entries}
    if len(entries) - len(pairs) != repeated:
        problems.append(f"repeats {len(entries) - len(pairs)}")
    runs = 1 + sum(1 for a, b in zip(entries, entries[1:]) if a[0] != b[0])
    if not 2 <= runs <= 11:
        problems.append(f"{runs} lane runs")
    beat = 60.0 * fps / bpm
    if abs(beat - round(beat)) > 1e-6 or round(beat) % 2:
        problems.append(f"beat of {beat} ticks")
    eighth = round(beat) // 2
    grid = sum(1 for e in entries if (e[1] - first) % eighth == 0)
    if grid * 10 < len(entries) * 9:
        problems.append(f"only {grid}/{len(entries)} on the eighth grid")
    for lane in (1, 2, 3):
        times = sorted({e[1] for e in entries if e[0] == lane})
        close = [(a, b) for a, b in zip(times, times[1:]) if b - a < MIN_SAME_LANE_GAP]
        if close:
            problems.append(f"lane {lane} notes too close: {close[:3]}")
    tut = [e for e in entries if e[2]]
    if number == 100:
        rest = min(e[1] for e in entries if not e[2])
        if len(tut) != 1 or entries[-1] != (1, lo, True) or rest != lo + 100:
            problems.append("tutorial note")
    elif tut:
        problems.append("tutorial note outside the tutorial")
    if number == 7:
        mult: dict[tuple[int, int], int] = {}
        for e in entries:
            mult[(e[0], e[1])] = mult.get((e[0], e[1]), 0) + 1
        if sorted(v for v in mult.values() if v > 1) != [2] * 129 + [3] * 20:
            problems.append("echo structure")
    return problems


def stats(song: Song, notes: list[tuple[int, int]], inst: list[Instant]) -> str:
    eighth = song.beat // 2
    slots = (song.max_t - song.first_beat) // eighth + 1
    grid = sum(1 for n in notes if on_grid(song, n[1]))
    moves = [(a, b) for a, b in zip(inst, inst[1:]) if a.size == b.size == 1
             and b.t - a.t <= 4 * song.beat]
    leaps = sum(1 for a, b in moves if abs(a.lanes[0] - b.lanes[0]) == 2)
    steps = len(moves)
    chords = [i for i in inst if i.size > 1]
    on_beat = sum(1 for i in chords if i.pos in (0, 2, 4, 6))
    window = 2 * song.fps
    ts = sorted(n[1] for n in notes)
    peak, j = 0, 0
    for k, t in enumerate(ts):
        while ts[j] <= t - window:
            j += 1
        peak = max(peak, k - j + 1)
    return (f"song {song.number:>2} {fmt_bpm(song):>14} bpm  beat {song.beat:>2}  first_beat "
            f"{song.first_beat:>4}  grid {100.0 * grid / len(notes):5.1f}%  eighths filled "
            f"{100.0 * len(inst) / slots:4.1f}%  leaps {100.0 * leaps / max(1, steps):4.1f}%  "
            f"chords on beats {on_beat}/{len(chords)}  peak {peak / 2:.1f} notes/s")


def main() -> int:
    check_only = "--check" in sys.argv[1:]
    outputs: dict[str, tuple[int, int, str]] = {}
    for song in SONGS:
        notes, bars, inst = compose(song)
        outputs[f"song{song.number:02d}.chart"] = (song.number, song.fps, render(song, notes, bars))
        print(stats(song, notes, inst))
    text, _ = tutorial()
    outputs["tutorial.chart"] = (100, 30, text)
    failed = False
    for name, (number, fps, text) in outputs.items():
        for p in check(number, fps, text):
            print(f"{name}: {p}")
            failed = True
        path = OUT_DIR / name
        if check_only and (not path.exists() or path.read_text() != text):
            print(f"{name}: differs from the generated text")
            failed = True
    if failed:
        return 1
    if not check_only:
        for name, (_, _, text) in outputs.items():
            (OUT_DIR / name).write_text(text)
    print(("checked " if check_only else "wrote ") + f"{len(outputs)} charts in {OUT_DIR}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
