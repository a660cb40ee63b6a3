// Foco: the menus' focus for keys and pads. It stands on the title screen, the song-select pages
// (those of imported songs too) and the results screen and moves over the items a touch would act
// on (Play, the thumbnails, the page arrows, the difficulty button, retry, menu and quit): the
// arrow keys or the d-pad move it to the nearest item in that direction, and Return or the pad's a
// acts on the item as a tap on it does. The focus is drawn once keys or a pad have been used on the
// menus and hidden again by the next touch, so a touch player sees the screens as they were.
#pragma once

#include <vector>

#include "core/game.hpp"

namespace tf {

class Foco : public GameEntity {
 public:
  double indice = 0;  // which item holds the focus, in the screen's order of creation

  void screen_start() override;
  void key_pressed(int code) override;
  void draw() override;
  void report_fields(Json& out) const override;

  // The screen's items, in order of creation.
  std::vector<Entity*> items() const;
  Entity* focused() const;

 private:
  void move(double dx, double dy);
};

bool is_focusable(int type);

}  // namespace tf
