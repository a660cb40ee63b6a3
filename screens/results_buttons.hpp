// The results screen's three buttons, each acting on a pointer release over it: recargar plays the
// same song again, Menu returns to song-select page 1, Cerrar ends the game.
#pragma once

#include "core/game.hpp"

namespace tf {

class Recargar : public GameEntity {
 public:
  void pointer_released() override;
  void draw() override;
};

class Menu : public GameEntity {
 public:
  void pointer_released() override;
  void draw() override;
};

class Cerrar : public GameEntity {
 public:
  void pointer_released() override;
  void draw() override;
};

}  // namespace tf
