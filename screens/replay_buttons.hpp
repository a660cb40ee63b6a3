// The results screen's replay controls, in its top corners beside the heading, there only when
// the play just ended was kept as a replay: Repeticion ("Watch", right) plays it back over the
// results screen, which waits for it; GuardarRepeticion ("Save", left) hands the file to the
// player where the platform can (the browser's download) and otherwise says where in the save
// folder it is, for a few seconds under the heading.
#pragma once

#include <string>

#include "core/game.hpp"

namespace tf {

class Repeticion : public GameEntity {
 public:
  double pressed = 0;
  void create() override;
  void pointer_pressed() override;
  void pointer_released() override;
  void draw() override;
};

class GuardarRepeticion : public GameEntity {
 public:
  double pressed = 0;
  double shown = 0;  // frames left of the line saying where the file is
  void create() override;
  void pointer_pressed() override;
  void pointer_released() override;
  void step() override;
  void draw() override;

 private:
  std::string where_;
};

}  // namespace tf
