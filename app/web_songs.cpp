#include "app/web_songs.hpp"

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "core/game.hpp"
#include "platform/web/web_storage.hpp"

namespace {

tf::Game* game = nullptr;
std::string shown;  // the screen the page was last told of

// clang-format off
EM_JS(void, tf_songs_screen, (const char* name), {
  if (Module.tfSongs) Module.tfSongs.screen(UTF8ToString(name));
});
// clang-format on

void scan() {
  game->songs.scan({std::string(tf::kSongsDir)});
  for (const tf::SongInfo& s : game->songs.songs()) {
    if (!s.playable)
      std::fprintf(stderr, "trifret: %s: not playable: %s\n", s.folder.c_str(), s.reason.c_str());
    for (const std::string& w : s.warnings)
      std::fprintf(stderr, "trifret: %s: %s\n", s.folder.c_str(), w.c_str());
  }
}

bool song_select(const std::string& screen) {
  return screen == "room1" || screen == "Menu2" || screen == "MenuImportadas";
}

}  // namespace

namespace tf::web {

void songs_attach(Game& g) {
  game = &g;
  scan();
}

void songs_frame() {
  if (!game) return;
  const std::string& now = game->rt.screen().name;
  if (now == shown) return;
  shown = now;
  tf_songs_screen(now.c_str());
}

}  // namespace tf::web

extern "C" {

// The picker has stored songs and written what their list needs under /songs: they are read, and
// a song-select page on show is entered again so that it shows them (Menu2 its arrow on).
EMSCRIPTEN_KEEPALIVE void tf_web_songs_added() {
  if (!game) return;
  scan();
  const std::string now = game->rt.screen().name;
  if (song_select(now)) game->rt.goto_screen(now);
}
}
