// The play controller: one play of a song on the play screen, from the screen's construction (hit
// count, effect flags, scenery) through its start (recordings, progress scale, the whole chart,
// frame rate) and the end test (the backing track no longer sounds) to its end (the play recorded
// in the progress file, 3D drawing off, notes removed, sound stopped), whatever the route off.
#pragma once

#include "core/game.hpp"

namespace tf {

class Start3d : public GameEntity {
 public:
  void create() override;
  void timer(int index) override;
  void step() override;
  void screen_start() override;
  void screen_end() override;
};

// At screen start, with the recordings just started: lays the play's timing down in game.play
// (the chart's shift for the platform's lead and the audio offset, a delayed start for an offset
// that asks for it, the notes' judged shape for the input offset).
void put_in_step(Game& game);

// Creation code of the play screen room3.
void room3_creation_code(Game& game);

void remove_lane_notes(Game& game);

}  // namespace tf
