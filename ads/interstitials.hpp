// The interstitial requests: Cargar_Inter asks the service to load one, Crear_Inter to show the
// one it has loaded. Each acts once, when created; neither waits for nor checks the outcome.
#pragma once

#include "core/game.hpp"

namespace tf {

class CargarInter : public GameEntity {
 public:
  void create() override;
};

class CrearInter : public GameEntity {
 public:
  void create() override;
};

}  // namespace tf
