#include "screens/results_buttons.hpp"

#include "core/sounds.hpp"
#include "songs/song_start.hpp"

namespace tf {

namespace {
void draw_button(GameEntity& e, const char* image) {
  e.R().set_alpha(1);
  e.R().draw_image_2d(image, e.x, e.y, 1, 1);
}
}  // namespace

void Recargar::pointer_released() {
  Game& g = game();
  g.audio.play(kSndNext, kSoundPriority);
  switch_3d_on(R());
  GameGlobals& G = g.G;
  G.ContadorAciertos = 0;
  G.AvanceAcierto = -192;
  G.Avance = -192;
  // The song fields are as the last play left them, so the play screen plays that song again.
  rt().goto_screen("room3");
}

void Recargar::draw() {
  draw_button(*this, "recargar");
}

void Menu::pointer_released() {
  game().audio.play(kSndNext, kSoundPriority);
  // After an imported song, back to its page of the imported songs.
  rt().goto_screen(G().Cancion == kCancionImportada ? "MenuImportadas" : "room1");
}

void Menu::draw() {
  draw_button(*this, "menu");
}

void Cerrar::pointer_released() {
  game().audio.play(kSndNext, kSoundPriority);
  rt().end_game();
}

void Cerrar::draw() {
  draw_button(*this, "cerrar");
}

}  // namespace tf
