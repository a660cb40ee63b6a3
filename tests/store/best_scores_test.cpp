// The best score of each song, in scores.ini beside the progress file: only a higher score is
// stored, "Canciones.ini" keeps its hit counts alone, and the results say which best was beaten.
#include "store/best_scores.hpp"

#include <gtest/gtest.h>

#include "platform/common/ini_file.hpp"
#include "screens/leccion.hpp"
#include "store/progress.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

TEST(BestScores, OnlyAHigherScoreIsStoredUnderTheSongsSection) {
  const std::filesystem::path dir = test::temp_dir("scores");
  {
    FileIniStore ini(dir);
    EXPECT_EQ(read_best_score(ini, "4"), 0);  // no file yet
    EXPECT_FALSE(record_best_score(ini, "4", 0));
    EXPECT_FALSE(std::filesystem::exists(dir / kScoresFile));
    EXPECT_TRUE(record_best_score(ini, "4", 2500));
    EXPECT_FALSE(record_best_score(ini, "4", 2500));
    EXPECT_FALSE(record_best_score(ini, "4", 900));
    EXPECT_TRUE(record_best_score(ini, "song-0123456789abcdef.hard", 40));
    EXPECT_EQ(read_best_score(ini, "4"), 2500);
    EXPECT_EQ(read_best_score(ini, "song-0123456789abcdef.hard"), 40);
    EXPECT_EQ(read_best_score(ini, "song-0123456789abcdef.easy"), 0);
    // The progress file is not touched.
    EXPECT_FALSE(std::filesystem::exists(dir / kProgressFile));
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(BestScores, APlayRecordsItsScoreAndTheResultsSayWhichBestItBeat) {
  // Song 3 with three lone notes: the bot hits them all (300 points), then a retry without it
  // hits none, then a stored hit count above the bot's makes its next play a new best score only.
  GameOptions o;
  o.autoplay = true;
  o.start_song = 3;
  test::TestGame tg(o, {}, "scores");
  tg.write_chart("song03.chart", "bpm 120\nfirst_beat 30\n1 30\n2 40\n3 50\n");
  tg.song_length(3, 4);
  tg.start();
  auto to_results = [&] {
    for (int i = 0; i < 400 && tg.rt().screen().name != "RoomResumen"; ++i) tg.frame();
    ASSERT_EQ(tg.rt().screen().name, "RoomResumen");
    tg.frame();
  };
  auto best_line = [&] {
    const auto* l = static_cast<const Leccion*>(tg.rt().first(kLeccion));
    if (!l) return std::string("no lesson");
    const char* line = Leccion::best_line(l->new_best, l->new_best_score, l->saved);
    return std::string(line ? line : "");
  };
  auto stored = [&](const char* file, const char* key) {
    IniStore& ini = tg.platform->ini();
    ini.open(file);
    const double v = ini.read_real("3", key, -1);
    ini.close();
    return v;
  };
  to_results();
  EXPECT_EQ(tg.game->play.score.score, 300);
  EXPECT_EQ(stored(kScoresFile, "score"), 300);
  EXPECT_EQ(stored(kProgressFile, "aciertos"), 3);
  EXPECT_EQ(stored(kProgressFile, "score"), -1);  // "Canciones.ini" keeps its own keys alone
  EXPECT_EQ(best_line(), "New best score and hit count!");

  Game& g = *tg.game;
  const auto bot = g.extra_input;
  g.extra_input = nullptr;
  g.rt.goto_screen("room3");  // as the retry button does
  tg.frame();
  to_results();
  EXPECT_EQ(g.play.score.score, 0);
  EXPECT_EQ(stored(kScoresFile, "score"), 300);
  EXPECT_EQ(best_line(), "");

  IniStore& ini = tg.platform->ini();
  ini.open(kProgressFile);
  ini.write_real("3", "aciertos", 5);
  ini.close();
  ini.open(kScoresFile);
  ini.write_real("3", "score", 200);
  ini.close();
  g.extra_input = bot;
  g.rt.goto_screen("room3");
  tg.frame();
  to_results();
  EXPECT_EQ(best_line(), "New best score!");
  EXPECT_EQ(stored(kProgressFile, "aciertos"), 5);
}

}  // namespace
}  // namespace tf
