/*
 * Registers itself as the game's camera, works out the frame factor for the movers in begin_step,
 * and aims the view in draw.
 */
#include "gameplay/camara.hpp"

#include "core/json.hpp"

namespace tf {

void Camara::create() {
  game().camera = this;
}

Camara::~Camara() {
  if (game().camera == this) game().camera = nullptr;
}

// At 30 desired frames a second, a frame of 50000 microseconds gives 1.5.
void Camara::begin_step() {
  // No clamp and no smoothing: a long frame moves everything proportionally further.
  frame_delta = G().desired_fps / 1000000.0 * static_cast<double>(rt().prev_frame_us());
}

void Camara::draw() {
  if (G().shake == 1) {
    contadorShake += 1;
    xto = rt().random(237, 243);
    yto = rt().random(287, 293);
    // The fifth shaken draw swaps its random target for the resting one, so the view ends centred.
    if (contadorShake >= 5) {
      G().shake = 0;
      contadorShake = 0;
      xto = 240;
      yto = 290;
    }
  }
  R().set_projection({x, y, 550}, {xto, yto, 0}, {0, 0, 1});
}

void Camara::report_fields(Json& out) const {
  out.field("frame_delta", frame_delta)
      .field("xto", xto)
      .field("yto", yto)
      .field("contadorShake", contadorShake);
}

}  // namespace tf
