// The play screen's background: its colour, its picture, the pause mask and the particle curtain.
#include <cmath>

#include "core/json.hpp"
#include "gameplay/pausa.hpp"
#include "stage/stage.hpp"

namespace tf {

int hsv_colour(double hue, double sat, double value) {
  // Hues past 255 (or below 0) wrap around the colour circle.
  double h = std::fmod(hue, 255.0);
  if (h < 0) h += 255.0;
  const double s = sat / 255.0;
  const double v = value;
  const double sector = h / 255.0 * 6.0;
  const int i = static_cast<int>(std::floor(sector)) % 6;
  const double f = sector - std::floor(sector);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r = 0, g = 0, b = 0;
  switch (i) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  return make_colour(static_cast<int>(std::lround(r)), static_cast<int>(std::lround(g)),
                     static_cast<int>(std::lround(b)));
}

void FondoColores::create() {
  G().hue = 1;
  sat = 255;
  value = 200;
}

void FondoColores::step() {
  G().hue += 0.5;
  R().set_clear_colour(hsv_colour(G().hue, sat, value));
}

void FondoColores::report_fields(Json& out) const {
  out.field("sat", sat).field("value", value);
}

void draw_image_floor(Renderer& r, double tilt_degrees, Vec3 a, Vec3 b, int texture) {
  r.transform_identity();
  r.set_alpha(1);
  r.set_alpha_test(true);
  r.transform_add_rotation_x(tilt_degrees);
  r.set_colour(16777215);
  r.draw_floor(a, b, texture);
  r.set_alpha(1);
  r.transform_identity();
}

void FondoImagen::draw() {
  draw_image_floor(R(), 43.5, {-570, -1120, -598}, {kPlayW + 570, kPlayH + 700, -600}, 16);
}

namespace {
constexpr int kMaskTimer = 0;
constexpr int kMaskFrames = 15;
// The prompt's pictures without their words stand this many texture slots on.
constexpr int kWordlessPrompt = 100;
}  // namespace

void Mascara::create() {
  fondo = 17;
  set_timer(kMaskTimer, kMaskFrames);
}

void Mascara::timer(int index) {
  if (index != kMaskTimer) return;
  fondo = fondo == 17 ? 18 : 17;
  set_timer(kMaskTimer, kMaskFrames);
}

void Mascara::draw() {
  if (G().pause != 1) return;
  // The tutorial's prompt belongs to its halt: under the player's pause (and its count-in) the
  // pause's own texts show alone.
  if (player_paused(game())) return;
  const Texts& tr = game().texts;
  const bool lefty = game().view.lefty;
  if (tr.language() == Language::kEnglish && !lefty) {
    draw_image_floor(R(), 43.5, {0, -250, 483}, {kPlayW, kPlayH - 250, 481},
                     static_cast<int>(fondo));
    return;
  }
  // Its picture without the words, mirrored for lefty (the arrow then points at lane 1 on the
  // right), and the words written over it in the player's language, where the picture has them.
  draw_image_floor(R(), 43.5, {lefty ? kPlayW : 0, -250, 483},
                   {lefty ? 0 : kPlayW, kPlayH - 250, 481},
                   static_cast<int>(fondo) + kWordlessPrompt);
  Renderer& r = R();
  r.transform_identity();
  r.transform_add_rotation_x(43.5);
  // The picture's two states flicker: the words with them, bright then dim.
  const bool dim = fondo != 17;
  const struct {
    const char* words;
    double top;  // in the picture, from its top edge
    int colour;
  } lines[] = {{"TAP THE", 376, dim ? make_colour(190, 180, 180) : 16777215},
               {"RED BUTTON", 432, dim ? make_colour(190, 40, 40) : make_colour(255, 48, 48)}};
  for (const auto& line : lines) {
    const std::string words = tr(line.words);
    const double x = kPlayW / 2 - r.text_width(words) / 2;
    const double y = -250 + line.top, z = 483 - 2 * line.top / kPlayH + 1;
    r.set_colour(make_colour(32, 0, 0));  // a dark edge under the letters, as the picture's
    r.draw_text({x + 2, y + 2, z - 0.5}, words);
    r.set_colour(line.colour);
    r.draw_text({x, y, z}, words);
  }
  r.transform_identity();
}

void Mascara::report_fields(Json& out) const {
  out.field("fondo", fondo);
}

void Particulas::create() {
  PartSystem = std::make_unique<ParticleSystem>();
  PartType = std::make_unique<ParticleType>();
  PartType->speed_min = 5;
  PartType->speed_max = 6;
  PartType->speed_incr = 0;
  PartType->speed_wiggle = 3;
  PartType->direction = 260;
  PartType->life = 50;
  PartType->alpha = 1;
  PartEmmiter = std::make_unique<ParticleEmitter>();
  PartEmmiter->type = PartType.get();
  PartEmmiter->x1 = 0;
  PartEmmiter->x2 = 500;
  PartEmmiter->y1 = y;
  PartEmmiter->y2 = y + 10;
  PartEmmiter->per_frame = 4;
  PartSystem->emitters().push_back(*PartEmmiter);
}

void Particulas::begin_step() {
  PartSystem->advance(rt().random_source());
}

void Particulas::draw() {
  Renderer& r = R();
  // Starts from the identity the previous item left.
  r.transform_add_rotation_y(90);
  r.transform_add_rotation_x(90);
  r.transform_add_translation(x, y, 500);
  PartSystem->draw(r, depth, rt().fps());
  r.transform_identity();
}

void Particulas::report_fields(Json& out) const {
  out.field("particles", static_cast<double>(PartSystem->particles().size()));
}

}  // namespace tf
