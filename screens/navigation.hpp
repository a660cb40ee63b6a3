// Screens and navigation: the back key handler and the song-select page arrows.
#pragma once

#include "core/game.hpp"

namespace tf {

// Acts on key code 8 according to the current screen's tag.
class Atras : public GameEntity {
 public:
  void key_pressed(int key) override;
};

class FlechaDerecha : public GameEntity {
 public:
  void pointer_released() override;
  void draw() override;
};

class FlechaIzquierda : public GameEntity {
 public:
  double image_xscale = -1;  // mirrored
  void pointer_released() override;
  void draw() override;
};

}  // namespace tf
