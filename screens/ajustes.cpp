#include "screens/ajustes.hpp"

#include "core/json.hpp"
#include "core/sounds.hpp"

namespace tf {

namespace {
constexpr int kWhite = 16777215;
}  // namespace

void BtnAjustes::pointer_pressed() {
  pressed = 1;
}

void BtnAjustes::pointer_released() {
  pressed = 0;
  game().audio.play(kSndNext, kSoundPriority);
  rt().goto_screen(kSettingsScreen);
}

void BtnAjustes::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  const double k = pressed == 1 ? 0.92 : 1.0;
  r.draw_image_2d("ajustes", x, y, k, k);
  r.set_colour(kWhite);
  const std::string label = game().texts("Settings");
  // 16.5 units, as Calibrate's on the other side: 12 CSS pixels and more on a 360-pixel phone.
  constexpr double kScale = 0.33;
  r.draw_text_2d(x - r.text_width(label) * kScale / 2, y + 34, label, kScale);
}

PanelAjustes::~PanelAjustes() {
  game().input_filter = nullptr;
}

void PanelAjustes::create() {
  panel_ = std::make_unique<SettingsPanel>(game(), SettingsPanel::Where::kScreen);
  // The panel reads the frame's touches and keys itself, the back key included.
  game().input_filter = [this](InputFrame& in) { panel_->take_input(in); };
}

void PanelAjustes::step() {
  panel_->step();
}

void PanelAjustes::draw() {
  panel_->draw();
}

void PanelAjustes::screen_end() {
  panel_->leave();
}

void PanelAjustes::report_fields(Json& out) const {
  // The panel's own state, and the settings as they stand (for scripts and the browser's checks).
  const PlayerSettings& s = game().settings;
  out.field("tab", static_cast<double>(panel_->tab()))
      .field("focus", static_cast<double>(panel_->focus()))
      .field("binding", panel_->binding() ? static_cast<double>(*panel_->binding()) : -1.0)
      .field("language", game().texts.language() == Language::kSpanish ? "es" : "en")
      .field("music", s.music)
      .field("lead", s.lead)
      .field("effects", s.effects)
      .field("note_speed", s.note_speed)
      .field("lefty", s.lefty)
      .field("vibrate", s.vibrate);
}

void ajustes_creation_code(Game& game) {
  game.G.Room = kSettingsScreen;
}

}  // namespace tf
