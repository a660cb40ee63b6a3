#include "app/web_songs.hpp"

#include <emscripten.h>

#include <string>

#include "core/game.hpp"
#include "platform/web/web_storage.hpp"
#include "screens/import_pages.hpp"

namespace {

tf::Game* game = nullptr;
std::string shown;  // the screen the page was last told of

// clang-format off
EM_JS(void, tf_songs_screen, (const char* name, double x1, double y1, double x2, double y2), {
  if (Module.tfSongs) Module.tfSongs.screen(UTF8ToString(name), [x1, y1, x2, y2]);
});
// clang-format on

void scan() {
  const auto read = game->songs.scan({std::string(tf::kSongsDir)},
                                     {game->platform.cache_dir() / tf::kSongCacheName, {}});
  if (read.cache_written) game->platform.cache_written();
  tf::report_song_problems(game->songs);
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
  // Where the page's button goes, in screen units: on the imported songs' page its place in the
  // layout; on the built-in pages the corner right of the heading, under the banner.
  using namespace tf::song_pages;
  if (now == "MenuImportadas") {
    tf_songs_screen(now.c_str(), kAddSongsX1, kBarTop, kAddSongsX2, kBarBottom);
  } else {
    tf_songs_screen(now.c_str(), kAddSongsBuiltInX1, kAddSongsBuiltInY1, kAddSongsBuiltInX2,
                    kAddSongsBuiltInY2);
  }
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
