// The autoplay bot hits every chart entry of every song, as a perfect player would.
#include <gtest/gtest.h>

#include <algorithm>

#include "screens/marcador.hpp"
#include "songs/chart.hpp"
#include "songs/song_start.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

TEST(Autoplay, HitsEveryEntryOfEverySong) {
  const std::filesystem::path assets = std::filesystem::path(TRIFRET_SOURCE_DIR) / "assets";
  for (const SongRow& row : CatalogoCanciones) {
    SCOPED_TRACE(row.cancion);
    const auto chart = load_chart(assets / "charts" / row.chart, nullptr);
    ASSERT_TRUE(chart);
    int last_t = 0;
    for (const auto& e : chart->entries) last_t = std::max(last_t, e.t);
    GameOptions o;
    o.assets_dir = assets;
    o.autoplay = true;
    o.start_song = row.cancion;
    test::TestGame tg(o, {}, "autoplay");
    // The backing runs on for 3 s after the last note arrives (plus the tutorial's halt).
    tg.song_length(row.cancion, arrival_seconds(row, last_t) + 3);
    tg.start();
    int frames = 0;
    while (tg.rt().screen().name != "RoomResumen" && frames++ < 20000) tg.frame();
    ASSERT_EQ(tg.rt().screen().name, "RoomResumen");
    EXPECT_EQ(tg.G().ContadorAciertos, static_cast<double>(chart->entries.size()));
    EXPECT_NEAR(tg.G().AvanceAcierto, -192 + chart->entries.size() * 870.0 / row.notas, 1e-6);
    // The results text reads as every note hit, whatever the declared count (songs 1, 2, 4, 10).
    const Entity* text = tg.rt().first(kMarcador);
    ASSERT_NE(text, nullptr);
    const std::string all = std::to_string(chart->entries.size());
    EXPECT_EQ(static_cast<const Marcador*>(text)->score, all + " / " + all);
  }
}

TEST(Autoplay, HitsEverythingWithIrregularFrames) {
  // Frames of uneven length still leave every note a frame inside the window.
  const std::filesystem::path assets = std::filesystem::path(TRIFRET_SOURCE_DIR) / "assets";
  const SongRow& row = *find_song(5);
  const auto chart = load_chart(assets / "charts" / row.chart, nullptr);
  GameOptions o;
  o.assets_dir = assets;
  o.autoplay = true;
  o.start_song = 5;
  std::vector<int64_t> uneven;
  for (int i = 0; i < 6000; ++i)
    uneven.push_back(std::vector<int64_t>{20000, 45000, 16667, 50000, 33333}[i % 5]);
  test::TestGame tg(o, uneven, "autoplay");
  tg.song_length(5, 140);
  tg.start();
  while (tg.rt().screen().name != "RoomResumen") tg.frame();
  EXPECT_EQ(tg.G().ContadorAciertos, static_cast<double>(chart->entries.size()));
}

}  // namespace
}  // namespace tf
