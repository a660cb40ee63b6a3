#include "screens/btn_play.hpp"

#include "core/json.hpp"
#include "core/sounds.hpp"
#include "songs/song_start.hpp"
#include "store/progress.hpp"

namespace tf {

void BtnPlay::create() {
  image_index = 0;
  image_speed = 0;
}

void BtnPlay::pointer_pressed() {
  image_index = 1;
}

void BtnPlay::pointer_released() {
  image_index = 0;
  Game& g = game();
  g.audio.play(kSndPlay, kSoundPriority);
  // Read anew on every release: the flag is written when a tutorial play ends.
  if (read_tutorial_flag(g.ini) == 0) {
    IniciarCancion(g, *find_song(100));
  } else {
    rt().goto_screen("room1");
  }
}

void BtnPlay::draw() {
  R().set_alpha(1);
  R().draw_image_2d(game().texts.image(image_index == 1 ? "btn_play_1" : "btn_play_0"), x, y, 1, 1);
}

void BtnPlay::report_fields(Json& out) const {
  out.field("image_index", image_index).field("image_speed", image_speed);
}

}  // namespace tf
