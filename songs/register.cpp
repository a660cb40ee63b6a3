#include "songs/register.hpp"

#include "core/game.hpp"
#include "core/sounds.hpp"
#include "platform/content_faults.hpp"
#include "songs/catalogue.hpp"
#include "songs/miniatura.hpp"

namespace tf {

namespace {
// Tells the mixer which file is behind every recording slot and click sound.
void register_sounds(Game& game) {
  check_content_folder(game.options.assets_dir);
  for (const SongRow& row : CatalogoCanciones) {
    for (int slot : {row.pista, row.guitarras}) {
      game.audio.register_sound(slot, (game.options.assets_dir / sound_file(slot)).string());
    }
  }
  for (int id : {kSndPlay, kSndNext, kSndCalibrar}) {
    game.audio.register_sound(id, (game.options.assets_dir / sound_file(id)).string());
  }
}

}  // namespace

void register_songs(Game& game) {
  register_miniaturas(game);
  register_sounds(game);
}

}  // namespace tf
