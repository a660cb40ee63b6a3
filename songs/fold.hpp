// Five frets to three lanes. The frets a difficulty uses, taken in order up the neck, are spread
// over the lanes from left to right, so a run up or down the neck still moves across the lanes:
//
//   frets used   lanes, fret by fret
//   1            2
//   2            1 3
//   3            1 2 3
//   4            1 2 2 3
//   5            1 1 2 3 3
//
// An open strum (no fret) goes to lane 2. A chord keeps its distinct lanes, and a note that comes
// closer behind the last kept note of its lane than a disc's width (90 units at the part's speed)
// merges into it. Notes before the start of the recordings are left out.
#pragma once

#include <vector>

#include "songs/imported_chart.hpp"

namespace tf {

struct LaneNote {
  int lane = 1;        // 1..3
  double seconds = 0;  // arrival at the hit line, from the start of the recordings
  bool operator==(const LaneNote&) const = default;
};

// Speed on the neck of an imported song, in units per frame at 30 frames per second.
constexpr double imported_velocidad(Difficulty d) {
  constexpr double kSpeeds[] = {16, 20, 24, 24};
  return kSpeeds[static_cast<int>(d)];
}
inline constexpr double kImportedFps = 30;
inline constexpr double kDiscWidth = 90;

// The part's notes, shifted by shift_seconds, on three lanes in time order.
std::vector<LaneNote> fold_part(const std::vector<FretNote>& part, double shift_seconds,
                                double velocidad);

// Chart time (ticks of 1/30 s, fractional) at which a note must stand at y = 0 to reach the hit
// line y = 720 at its arrival: the note is created at y = -t * velocidad.
constexpr double imported_chart_time(double seconds, double velocidad) {
  return seconds * kImportedFps - 720.0 / velocidad;
}

}  // namespace tf
