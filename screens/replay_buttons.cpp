#include "screens/replay_buttons.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/sounds.hpp"
#include "replay/replays.hpp"

namespace tf {

namespace {
constexpr int kWhite = 16777215;
constexpr double kWhereFrames = 150;  // five seconds at the screen's 30 frames a second

void centred(Renderer& r, double x, double y, const std::string& text, double scale) {
  r.draw_text_2d(x - r.text_width(text) * scale / 2, y, text, scale);
}

void draw_button(GameEntity& e, const char* image, const std::string& label, double pressed) {
  Renderer& r = e.R();
  r.set_alpha(1);
  const double k = pressed == 1 ? 0.92 : 1.0;
  r.draw_image_2d(image, e.x, e.y, k, k);
  r.set_colour(kWhite);
  // The smallest a phone's 360 x 640 keeps readable (12 CSS pixels and more).
  centred(r, e.x, e.y + 34, label, 0.34);
}

// The last play's replay, when it was kept.
bool have_replay(const Game& g) {
  return g.replays && g.replays->last() && !g.replays->last_file().empty();
}
}  // namespace

void Repeticion::create() {
  if (!have_replay(game())) rt().remove(this);
}

void Repeticion::pointer_pressed() {
  pressed = 1;
}

void Repeticion::pointer_released() {
  pressed = 0;
  Game& g = game();
  if (!have_replay(g)) return;
  g.audio.play(kSndNext, kSoundPriority);
  std::string why;
  if (!g.replays->watch(*g.replays->last(), &why))
    std::fprintf(stderr, "trifret: the replay cannot be watched: %s\n", why.c_str());
}

void Repeticion::draw() {
  draw_button(*this, "ver", game().texts("Watch"), pressed);
}

void GuardarRepeticion::create() {
  if (!have_replay(game())) {
    rt().remove(this);
    return;
  }
  // The folder as the player knows it: the home folder as "~".
  where_ = game().replays->folder() + "/" + game().replays->last_file();
  if (const char* home = std::getenv("HOME"); home && *home) {
    const std::string h = home;
    if (where_.rfind(h + "/", 0) == 0) where_ = "~" + where_.substr(h.size());
  }
}

void GuardarRepeticion::pointer_pressed() {
  pressed = 1;
}

void GuardarRepeticion::pointer_released() {
  pressed = 0;
  Game& g = game();
  g.audio.play(kSndNext, kSoundPriority);
  if (!g.replays->hand_out_last()) shown = kWhereFrames;
}

void GuardarRepeticion::step() {
  if (shown > 0) shown -= 1;
}

void GuardarRepeticion::draw() {
  draw_button(*this, "guardar", game().texts("Save"), pressed);
  if (shown <= 0 || where_.empty()) return;
  Renderer& r = R();
  r.set_colour(kWhite);
  const std::string line = fill(game().texts("Kept in {}"), {where_});
  const double scale = std::min(0.32, 460 / std::max(1.0, r.text_width(line)));
  centred(r, kDesignWidth / 2, 172, line, scale);
}

}  // namespace tf
