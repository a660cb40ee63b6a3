#include "app/assembly.hpp"

#include <cstdio>
#include <string>

#include "ads/register.hpp"
#include "core/controls.hpp"
#include "core/game.hpp"
#include "gameplay/autoplay.hpp"
#include "gameplay/register.hpp"
#include "replay/replays.hpp"
#include "screens/calibration.hpp"
#include "screens/register.hpp"
#include "songs/catalogue.hpp"
#include "songs/imported_start.hpp"
#include "songs/register.hpp"
#include "songs/song_start.hpp"
#include "stage/register.hpp"

namespace tf {

void assemble_game(Game& game) {
  // The settings file's three readers, each its own bracket (the start's trace shows the three).
  const auto warn = [](const std::string& line) {
    std::fprintf(stderr, "trifret: %s\n", line.c_str());
  };
  game.timing = read_timing_settings(game.ini, warn);
  game.controls.set(read_control_settings(game.ini, warn));
  game.settings = read_player_settings(game.ini, warn);
  game.apply_volumes();
  game.apply_language();
  // The order of the types that react to overlaps (all of them gameplay's) is the order their
  // pairs are handled in.
  register_gameplay(game);
  register_stage(game);
  register_ads(game);
  register_screens(game);
  register_songs(game);
  if (game.options.start_song) {
    const SongRow* row = find_song(*game.options.start_song);
    Game* g = &game;
    if (row) game.before_first_frame = [g, row] { IniciarCancion(*g, *row); };
  }
  if (game.options.calibrate) {
    Game* g = &game;
    game.before_first_frame = [g] { g->rt.goto_screen(kCalibrationScreen); };
  }
  if (game.options.autoplay) install_autoplay(game);
  if (game.options.keep_replays) install_replays(game, assemble_game);
}

void start_imported_at_first_frame(Game& game, int song_index, Difficulty d, bool* failed) {
  Game* g = &game;
  game.before_first_frame = [g, song_index, d, failed] {
    std::string why;
    if (IniciarCancionImportada(*g, g->songs.songs()[static_cast<size_t>(song_index)], d, &why))
      return;
    std::fprintf(stderr, "trifret: the song cannot start: %s\n", why.c_str());
    *failed = true;
    g->rt.end_game();
  };
}

}  // namespace tf
