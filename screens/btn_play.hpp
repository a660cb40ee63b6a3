// btn_play: the title screen's Play button and the tutorial gate behind it. Its image has two
// frames, at rest and held down; only the pointer handlers change the frame.
#pragma once

#include "core/game.hpp"

namespace tf {

class BtnPlay : public GameEntity {
 public:
  double image_index = 0;
  double image_speed = 0;

  void create() override;
  void pointer_pressed() override;
  // The gate: the tutorial while the progress file does not record it as played, else room1.
  void pointer_released() override;
  void draw() override;
  void report_fields(Json& out) const override;
};

}  // namespace tf
