// Indicador: the results bar. A 400-unit black band with a fill that grows by 2 units every
// frame's draw until it reaches the share of the song's notes that were hit.
#pragma once

#include "core/game.hpp"

namespace tf {

class Indicador : public GameEntity {
 public:
  static constexpr double kLength = 400;

  double inicio = 0;       // fill drawn so far
  double incrementar = 2;  // growth per frame
  double avance2 = 0;      // target: kLength / Notas * ContadorAciertos

  void create() override;
  void draw() override;
  void report_fields(Json& out) const override;
};

}  // namespace tf
