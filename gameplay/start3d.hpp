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

 private:
  uint64_t notes_created() const;  // notes of every type created since the game started
};

// Creation code of the play screen room3.
void room3_creation_code(Game& game);

// The 3D switch-off shared by the play screen's end and the back key.
void switch_3d_off(Renderer& r);
void remove_lane_notes(Game& game);

}  // namespace tf
