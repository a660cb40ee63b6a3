#!/usr/bin/python3
"""The guitar notes of a notes.mid, read by an independent MIDI library (mido), as JSON:
{"easy": [[seconds, fret, beats held], ...], ...} for the note-ons in each difficulty's key range,
in time order; a note is held until the next note-off (or note-on) of its key, 0 beats if none."""
import json
import sys

import mido

RANGES = {"easy": 60, "medium": 72, "hard": 84, "expert": 96}

midi = mido.MidiFile(sys.argv[1])
out = {name: [] for name in RANGES}
sounding = {}  # key: the note it sounds, as listed in out
now = 0.0
tick = 0
tempo = 500000
# The tracks merged, each delta of ticks turned into seconds at the tempo it runs at.
for msg in mido.merge_tracks(midi.tracks):
    now += mido.tick2second(msg.time, midi.ticks_per_beat, tempo)
    tick += msg.time
    if msg.type == "set_tempo":
        tempo = msg.tempo
    if msg.type not in ("note_on", "note_off"):
        continue
    if msg.note in sounding:
        note, start = sounding.pop(msg.note)
        note[2] = (tick - start) / midi.ticks_per_beat
    if msg.type == "note_on" and msg.velocity > 0:
        for name, low in RANGES.items():
            if low <= msg.note <= low + 4:
                note = [now, msg.note - low, 0.0]
                out[name].append(note)
                sounding[msg.note] = (note, tick)
print(json.dumps(out))
