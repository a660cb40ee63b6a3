// The interstitial requests: Cargar_Inter asks the service to load one, Crear_Inter to show the
// one it has loaded. Each acts once, when created; neither waits for nor checks the outcome. An
// interstitial never outlives the screen it was shown on: Crear_Inter closes it when that screen
// ends.
//
// Esperar_Inter picks the moment on the results screen: once the results bar has grown to its
// length (Game::results_bar_growing has gone false) and stood there a second, it creates a
// Crear_Inter and then a Cargar_Inter for the next results screen. A player who leaves before then
// sees no interstitial; the loaded one waits.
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
  void screen_end() override;
};

class EsperarInter : public GameEntity {
 public:
  static constexpr int kHoldFrames = 30;
  void step() override;
  void timer(int index) override;
  void report_fields(Json& out) const override;

 private:
  bool armed_ = false;
};

}  // namespace tf
