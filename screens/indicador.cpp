#include "screens/indicador.hpp"

#include "core/json.hpp"

namespace tf {

void Indicador::create() {
  inicio = 0;
  incrementar = 2;
  // A results screen entered without a play behind it has no note count: show an empty bar
  // instead of dividing by zero.
  const GameGlobals& g = G();
  avance2 = g.Notas > 0 ? kLength / g.Notas * g.ContadorAciertos : 0;
  game().results_bar_growing = inicio < avance2;
}

void Indicador::draw() {
  Renderer& r = R();
  const double left = x - kLength / 2, top = y + 20, bottom = y + 60;
  r.set_colour(0);
  r.set_alpha(0.7);
  r.draw_rect_2d(left, top, x + kLength / 2, bottom, false);
  double length = avance2;
  if (inicio < avance2) {
    // The step may pass the target by less than one step; the next frame draws the target.
    inicio += incrementar;
    length = inicio;
    game().results_bar_growing = inicio < avance2;
  }
  r.set_colour(static_cast<int>(G().colorMenu));
  r.set_alpha(1);
  // Growing a step next frame too: between frames its end runs on at that pace.
  if (inicio < avance2 && length > 0) {
    Motion m;
    m.stretch.x = incrementar * rt().fps() / length;
    m.origin = {left, top, 0};
    r.set_motion(m);
  }
  r.draw_rect_2d(left, top, left + length, bottom, false);
  r.set_alpha(1);
}

void Indicador::report_fields(Json& out) const {
  out.field("inicio", inicio).field("incrementar", incrementar).field("avance2", avance2);
}

}  // namespace tf
