// The settings screen "Ajustes" and the way to it: btn_ajustes beside Play on the title screen.
// The screen holds the settings panel (screens/settings_panel.hpp) over the menus' backdrop, with
// the banner at the top; Back or the back key lead back to the title screen.
#pragma once

#include <memory>

#include "core/game.hpp"
#include "screens/settings_panel.hpp"

namespace tf {

class BtnAjustes : public GameEntity {
 public:
  double pressed = 0;
  void pointer_pressed() override;
  void pointer_released() override;
  void draw() override;
};

class PanelAjustes : public GameEntity {
 public:
  ~PanelAjustes() override;
  void create() override;
  void step() override;
  void draw() override;
  void screen_end() override;
  void report_fields(Json& out) const override;

  SettingsPanel& panel() { return *panel_; }

 private:
  std::unique_ptr<SettingsPanel> panel_;
};

// Creation code of the settings screen.
void ajustes_creation_code(Game& game);

}  // namespace tf
