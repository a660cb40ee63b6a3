// The play HUD: a progress frame with the passed-notes and hit bars behind it, the pause image and
// the time label, all in the HUD frame (rotated 45 degrees about x), and the hit counter.
#include <cmath>
#include <string>

#include "stage/stage.hpp"

namespace tf {

namespace {
constexpr double kHudTilt = 45;

void hud_frame(Renderer& r) {
  r.transform_identity();
  r.transform_add_rotation_x(kHudTilt);
}

// A bar from the left end of the scale to its right end; it sets neither opacity nor alpha test.
void draw_bar(Renderer& r, int colour, double z, double right_end) {
  hud_frame(r);
  r.set_colour(colour);
  r.draw_floor({-192, -748, z}, {right_end, -652, z}, kNoTexture);
  r.transform_identity();
}
}  // namespace

void Bar::draw() {
  draw_image_floor(R(), kHudTilt, {-200, -750, -292}, {kPlayW + 200, -650, -292}, 11);
}

void Bar2::draw() {
  draw_bar(R(), 0, -295, G().Avance);
}

void BarAcierto::draw() {
  draw_bar(R(), 65280, -294, G().AvanceAcierto);
}

// Corners right to left: the image shows mirrored.
void BotonPause::draw() {
  draw_image_floor(R(), kHudTilt, {-300, -750, -292}, {-450, -600, -292}, 19);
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
