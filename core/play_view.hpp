// How a play is shown, fixed for the play when its screen is built: the lefty flip and the note
// speed. Both leave the judgement as it is in time.
//
// Lefty: the lanes stand mirrored across the neck (lane 1 on the right); the notes, the buttons,
// their touch areas and hit rings move with them, and the keys follow what they see (the key that
// plays the leftmost lane plays the leftmost lane still). Pad buttons keep their lanes: a guitar
// held left-handed already has its first fret on the right.
//
// Note speed: the notes and fret bars are drawn that many times as far from the hit line as they
// are, so they scroll that much faster while every note reaches the line, and is judged, exactly
// when it would at 1x: the hit windows keep their milliseconds. Slower than 1x the chart lies
// further up the neck (the recordings wait as long), so that even the first note comes into view
// at the far end of the neck instead of in the middle of it.
#pragma once

#include <algorithm>

#include "core/lanes.hpp"

namespace tf {

struct PlayView {
  bool lefty = false;
  double note_speed = 1;
};

inline constexpr double kPlayFieldWidth = 480;
inline constexpr double kHitLineY = 720;
// Notes come into view over this line at the far end of the neck.
inline constexpr double kRevealLineY = -790;
// At 1x the nearest a chart's first note starts to the hit line (from y = -816).
inline constexpr double kNearestStart = 1536;

inline double lane_x(const PlayView& v, const LaneRow& lane) {
  return v.lefty ? kPlayFieldWidth - lane.x : lane.x;
}

// Where a mover at y along the neck is drawn.
inline double drawn_y(const PlayView& v, double y) {
  if (v.note_speed == 1) return y;
  return kHitLineY + v.note_speed * (y - kHitLineY);
}

// How much further up the neck a play slower than 1x lays its chart (and its fret bars).
inline double lead_in_units(const PlayView& v) {
  if (v.note_speed >= 1) return 0;
  return std::max(0.0, (kHitLineY - kRevealLineY) / v.note_speed - kNearestStart);
}

}  // namespace tf
