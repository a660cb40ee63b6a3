// The play camera: the frame factor every mover scales its step by, the perspective view, and the
// camera shake a lane button asks for through `shake`.
#pragma once

#include "core/game.hpp"

namespace tf {

class Camara : public GameEntity {
 public:
  double frame_delta = 1;
  double xto = 240, yto = 290;
  double contadorShake = 0;

  ~Camara() override;
  void create() override;
  void begin_step() override;
  void draw() override;
  void report_fields(Json& out) const override;
};

}  // namespace tf
