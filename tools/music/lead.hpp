// The lead guitar: one note per chart onset, pitched from the lane within the song's harmony,
// each through its own string and overdrive, dry, silent between notes.
#pragma once

#include <cstdint>
#include <vector>

#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "tools/music/arrangement.hpp"
#include "tools/music/dsp.hpp"
#include "tools/music/style.hpp"

namespace tf::music {

struct LeadNote {
  std::int64_t start = 0;    // first frame of the pluck
  std::vector<int> pitches;  // MIDI notes; several for a chord
  double velocity = 1.0;
};

// One note per distinct chart time: entries repeated at the same (lane, t) collapse, entries of
// several lanes at one t become a chord. Lane 1 takes the low part of the song's pitch ladder,
// lane 3 the high part; the style's contour walks a phrase through each part.
std::vector<LeadNote> compose_lead(const Chart& chart, const SongRow& row, const Style& style,
                                   const Arrangement& arrangement);

// Renders the notes (in any order) into `frames` frames. Each note lasts until shortly before
// the next onset, at most style.lead_sustain beats, and fades out before the silence.
Stereo render_lead(std::vector<LeadNote> notes, const Style& style, double beat_seconds,
                   std::int64_t frames);

}  // namespace tf::music
