#!/usr/bin/python3
"""Times of the guitar notes in a notes.mid, read by an independent MIDI library (mido), as JSON:
{"easy": [seconds, ...], ...} for the note-ons in each difficulty's key range, in time order."""
import json
import sys

import mido

RANGES = {"easy": 60, "medium": 72, "hard": 84, "expert": 96}

out = {name: [] for name in RANGES}
now = 0.0
# Iterating a file merges its tracks and turns delta ticks into seconds through the tempo map.
for msg in mido.MidiFile(sys.argv[1]):
    now += msg.time
    if msg.type == "note_on" and msg.velocity > 0:
        for name, low in RANGES.items():
            if low <= msg.note <= low + 4:
                out[name].append(now)
print(json.dumps(out))
