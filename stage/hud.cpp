// The play HUD: a progress frame with the passed-notes and hit bars behind it, the pause image and
// the time label, all in the HUD frame (rotated 45 degrees about x), and the hit counter.
#include <cmath>
#include <string>

#include "stage/stage.hpp"

namespace tf {

namespace {
void hud_frame(Renderer& r) {
  r.transform_identity();
  r.transform_add_rotation_x(45);
}
}  // namespace

void Bar::draw() {
  Renderer& r = R();
  r.transform_identity();
  r.set_alpha(1);
  r.set_alpha_test(true);
  r.transform_add_rotation_x(45);
  r.set_colour(16777215);
  r.draw_floor({-200, -750, -292}, {kPlayW + 200, -650, -292}, 11);
  r.set_alpha(1);
  r.transform_identity();
}

void Bar2::draw() {
  Renderer& r = R();
  hud_frame(r);
  r.set_colour(0);
  r.draw_floor({-192, -748, -295}, {G().Avance, -652, -295}, kNoTexture);
  r.transform_identity();
}

void BarAcierto::draw() {
  Renderer& r = R();
  hud_frame(r);
  r.set_colour(65280);
  r.draw_floor({-192, -748, -294}, {G().AvanceAcierto, -652, -294}, kNoTexture);
  r.transform_identity();
}

void BotonPause::draw() {
  Renderer& r = R();
  r.transform_identity();
  r.set_alpha(1);
  r.set_alpha_test(true);
  r.transform_add_rotation_x(45);
  r.set_colour(16777215);
  r.draw_floor({-300, -750, -292}, {-450, -600, -292}, 19);
  r.set_alpha(1);
  r.transform_identity();
}

void Tiempo::draw() {
  Renderer& r = R();
  r.set_colour(16777215);
  hud_frame(r);
  r.draw_text({x, -425, static_cast<double>(depth)}, "1:25");
  r.set_alpha_test(false);
  r.set_alpha(1);
  r.transform_identity();
}

double puntos_offset(double count) {
  if (count < 10) return 70;
  if (count < 100) return 35;
  return 0;
}

void Puntos::draw() {
  Renderer& r = R();
  r.set_colour(16777215);
  const double count = G().ContadorAciertos;
  const std::string text = std::to_string(static_cast<long long>(std::llround(std::fabs(count))));
  // No transform of its own: the text lies in the plane z = depth of the identity others leave.
  r.draw_text({x + puntos_offset(count), y, static_cast<double>(depth)}, text);
}

}  // namespace tf
