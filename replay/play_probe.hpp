// What a replay takes from a running play, taken the same way while it is recorded and while it is
// run again, so that the two can be compared: the chart as laid out, and short hashes of the frame
// clock, of the input so far and of the play's state.
//
// Reals are rounded to thousandths before they are hashed, as the determinism test does, so that
// another libm (the browser's) gives the same hashes; the input is hashed to the bit, being what
// the replay itself holds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "replay/replay.hpp"

namespace tf {

class Game;
struct InputFrame;

// The notes standing on the play screen (each one's type and place, in creation order) and where
// the play judges them.
uint64_t chart_of_play(Game& game);

// The input a play has taken, folded in frame by frame.
class InputHash {
 public:
  void add(const ReplayEvent* first, const ReplayEvent* end);
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xcbf29ce484222325ULL;
};

// The play's state now: the frame clock, the input so far (with the pointers), and the notes'
// and lane buttons' places, the notes' judgement, the game-wide values, the play's counters and
// the random source.
ReplayCheck check_of_play(Game& game, const InputHash& input);

// The play's result, name and value: everything a play counts that a replay proves. New figures
// of a play join here, and the replays record and compare them from then on.
std::vector<std::pair<std::string, double>> result_of_play(const Game& game);

// The input as a replay keeps it: the events of one frame, appended to out. A time at or before
// the frame's start is kept as 0 (the runtime takes it so); a pointer outside 0..3 is left out
// (the runtime never looks at it). False, and out as it was, for input no replay can hold (a
// place or time beyond the bounds, a code no play takes).
bool append_events(uint32_t tick, const InputFrame& in, std::vector<ReplayEvent>& out);
// The frame's input from a replay's events of that frame.
InputFrame input_of(const ReplayEvent* first, const ReplayEvent* end);

}  // namespace tf
