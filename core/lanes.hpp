// The three lanes, left to right: one row each. Everything that treats one lane apart from the
// others reads it here (the chart layout, the notes, the lane buttons, autoplay, the play screen's
// layout and the stage), so a lane's values stand in one place.
#pragma once

#include <array>

#include "core/globals.hpp"
#include "core/type_ids.hpp"

namespace tf {

struct LaneRow {
  int lane;                     // 1..3, as charts, keys and traces number them
  double x;                     // centre across the neck, in play-screen units
  int note_type;                // the note the lane's button judges
  int judge_type;               // the lane's button
  double GameGlobals::*effect;  // set by a hit: the button's ring grows for five frames
  int note_colour;
  int ring_colour;
  int texture;         // the button's
  double ring_bottom;  // how far below the neck the ring reaches
};

inline constexpr std::array<LaneRow, 3> kLanes = {{
    {1, 96, kNota, kCilindro, &GameGlobals::efecto, 255, 255, 3, 0},
    {2, 240, kNota2, kCilindro2, &GameGlobals::efecto2, 16711935, 8388736, 15, 0},
    {3, 384, kNota3, kCilindro3, &GameGlobals::efecto3, 65535, 65535, 6, -15},
}};

// The row of lane 1, 2 or 3 (any other number reads as lane 3).
constexpr const LaneRow& lane_row(int lane) {
  return kLanes[lane == 1 ? 0 : lane == 2 ? 1 : 2];
}

}  // namespace tf
