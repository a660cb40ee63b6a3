#include "screens/navigation.hpp"

#include "core/sounds.hpp"
#include "gameplay/start3d.hpp"
#include "screens/import_pages.hpp"
#include "songs/song_start.hpp"

namespace tf {

void Atras::key_pressed(int key) {
  if (key != kKeyBack) return;
  Game& g = game();
  const std::string& room = G().Room;
  if (room == "Juego") {
    rt().goto_screen("room0");
    switch_3d_off(R());
    remove_lane_notes(g);
    g.audio.stop_all();
  } else if (room == "Menu1") {
    rt().goto_screen("room0");
  } else if (room == "Menu2") {
    rt().goto_screen("room0");
  } else if (room == "MenuImportadas") {
    // What was typed in the search goes first.
    if (!import_pages_back(g)) rt().goto_screen("room0");
  } else if (room == "Resumen") {
    // After an imported song, back to its page.
    rt().goto_screen(G().Cancion == kCancionImportada ? "MenuImportadas" : "room1");
  } else if (room == "Inicio") {
    rt().end_game();
  } else if (room == "Calibrar") {
    rt().goto_screen(g.calibration_return);
  }
}

void FlechaDerecha::pointer_released() {
  game().audio.play(kSndNext, kSoundPriority);
  rt().goto_next();
}

void FlechaDerecha::draw() {
  R().draw_image_2d("flecha", x, y, 1, 1);
}

void FlechaIzquierda::pointer_released() {
  game().audio.play(kSndNext, kSoundPriority);
  rt().goto_previous();
}

void FlechaIzquierda::draw() {
  R().draw_image_2d("flecha", x, y, image_xscale, 1);
}

}  // namespace tf
