// Five frets to three lanes, following the chart's movement (docs/imported-songs.md works an
// example through).
//
// - A chord (notes at one instant) keeps distinct lanes, lower frets to the left; one of four or
//   five frets shares the middle lane among its inner frets.
// - Between consecutive instants: the same frets keep the same lanes; a move up the neck moves
//   right and a move down moves left whenever a lane lies that way. At the edge of the lanes the
//   move stays in its lane or turns back; it stays only where the one-lane run it makes (the
//   repeats after it included) is no longer than the chart's longest run of one fret, and not
//   again before the lanes have changed. An open strum goes to lane 2 and ties no lane to its
//   neighbours.
// - Within what those rules allow, each instant takes the lanes nearest where its frets stand
//   among the frets the part uses (one: lane 2; two: 1 3; three: 1 2 3; four: 1 1.67 2.33 3;
//   five: 1 1.5 2 2.5 3), leaning away from lanes that have had more than their share of the
//   notes so far: kCommit instants at a time, as the start of the cheapest path over the next
//   kLookAhead, so that a run starts where it has room and an edge is met as seldom as possible.
//   Over a part that uses three or more frets, should a lane still end under kMinLaneShare or
//   over kMaxLaneShare of the notes, the lean is doubled and the part folded again (at most
//   kBalanceTries times).
// - A note closer behind the last kept note of its lane than a disc's width (90 units at the
//   part's speed) merges into it: fast repeats of one fret become one disc. Notes before the
//   start of the recordings are left out.
// - A note the chart holds for kSustainBeats or longer is a sustain: it holds for its length,
//   ending a disc before the next note of its lane at the latest; cut below kSustainBeats it is
//   a tap.
#pragma once

#include <cstddef>
#include <vector>

#include "songs/imported_chart.hpp"

namespace tf {

struct LaneNote {
  int lane = 1;             // 1..3
  double seconds = 0;       // arrival at the hit line, from the start of the recordings
  double hold_seconds = 0;  // a sustain's length; 0 for a tap
  double hold_beats = 0;    // the same length in beats
  bool operator==(const LaneNote&) const = default;
};

inline constexpr double kSustainBeats = 1.0 / 3;
inline constexpr size_t kLookAhead = 16;
inline constexpr size_t kCommit = 8;
inline constexpr double kMinLaneShare = 0.15;
inline constexpr double kMaxLaneShare = 0.55;
inline constexpr int kBalanceTries = 6;

// Speed on the neck of an imported song, in units per frame at 30 frames per second.
constexpr double imported_velocidad(Difficulty d) {
  constexpr double kSpeeds[] = {16, 20, 24, 24};
  return kSpeeds[static_cast<int>(d)];
}
inline constexpr double kImportedFps = 30;
inline constexpr double kDiscWidth = 90;

// The part's notes, shifted by shift_seconds, on three lanes in time order (by lane within an
// instant).
std::vector<LaneNote> fold_part(const std::vector<FretNote>& part, double shift_seconds,
                                double velocidad);

// Chart time (ticks of 1/30 s, fractional) at which a note must stand at y = 0 to reach the hit
// line y = 720 at its arrival: the note is created at y = -t * velocidad.
constexpr double imported_chart_time(double seconds, double velocidad) {
  return seconds * kImportedFps - 720.0 / velocidad;
}

}  // namespace tf
