// Where everything in a song happens: the beat grid taken from the chart, which section and
// chord each bar plays, when the ending lands and how long the recordings are.
#pragma once

#include <cstdint>
#include <vector>

#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "tools/music/dsp.hpp"
#include "tools/music/style.hpp"

namespace tf::music {

// Seconds after the start of the recordings at which the chart's grid puts things.
struct Grid {
  double beat0 = 0;   // beat 0 = the chart's first_beat
  double beat = 0.5;  // seconds per beat
  int meter = 4;
  double swing = 0;

  double beat_time(double k) const { return beat0 + k * beat; }
  long steps_per_bar() const { return 4L * meter; }
  // Time of a sixteenth-note step counted from beat 0; swing delays the off-beat eighths.
  double step_time(long step) const;
  long bar_of_step(long step) const;
};

struct BarPlan {
  int bar = 0;
  int section = 0;     // index into Style::sections
  int index = 0;       // bar within the section
  bool first = false;  // first bar of a section's run
  bool last = false;   // last bar of a section's run
  bool count_in = false;
};

inline constexpr double kTailSeconds = 3.0;  // recordings end this long after the last note

struct Arrangement {
  Grid grid;
  std::vector<BarPlan> bars;  // from the bar that holds time 0 to the bar of the final hit
  long final_step = 0;        // sixteenth step of the closing chord
  double final_time = 0;
  double last_note = 0;  // arrival of the chart's last note
  double end = 0;        // length of both recordings
  std::int64_t frames = 0;
  Chord final_chord;

  const BarPlan& bar(long b) const;
  // Chord sounding at a sixteenth step / at a time (the closing chord from the final hit on).
  const Chord& chord_at_step(long step, const Style& style) const;
  const Chord& chord_at(double seconds, const Style& style) const;
};

Arrangement arrange(const Chart& chart, const SongRow& row, const Style& style);

// Seconds of the latest chart entry's arrival (or of beat 0 for an empty chart).
double last_arrival(const Chart& chart, const SongRow& row);

}  // namespace tf::music
