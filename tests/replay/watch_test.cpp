// Watching a replay from the results screen: the play comes back on the play screen with its
// sound, the taps shown where they touched, while the results screen waits untouched; it ends
// with the play or at the back key; nothing is stored meanwhile; another build's says so.
#include "replay/watch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/frame_loop.hpp"
#include "replay/replays.hpp"
#include "songs/catalogue.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::TestGame;

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

bool drew_text(const HeadlessRenderer& r, const std::string& piece) {
  for (const DrawCall& c : r.calls_named("text_2d"))
    if (c.text.find(piece) != std::string::npos) return true;
  return false;
}

// An outline drawn around (x, y) (a rectangle's last argument says outline).
bool framed(const HeadlessRenderer& r, double x, double y) {
  for (const DrawCall& c : r.calls_named("rect")) {
    if (c.args.size() == 5 && c.args[4] == 1 && c.args[0] < x && x < c.args[2] && c.args[1] < y &&
        y < c.args[3])
      return true;
  }
  return false;
}

struct Watching : ::testing::Test {
  Watching() : tg(options(), {}, "watch") {
    tg.write_save("[tutorial]\nhecho=1\n");
    tg.write_chart(std::string(find_song(4)->chart), "bpm 120\nfirst_beat 30\n1 30\n2 60\n3 90\n");
    tg.song_length(4, 6);
    tg.renderer().set_recording(true);
    tg.start();
    for (int i = 0; i < 400 && tg.rt().screen().name != "RoomResumen"; ++i) tg.frame();
  }
  static GameOptions options() {
    GameOptions o;
    o.autoplay = true;
    o.start_song = 4;
    return o;
  }
  // A tap on the results screen's Watch.
  void tap_watch() {
    tg.frame(TestGame::down(0, 436, 104));
    tg.frame(TestGame::up(0, 436, 104));
  }
  TestGame tg;
};

TEST_F(Watching, ThePlayComesBackAndTheResultsScreenWaitsForIt) {
  ASSERT_EQ(tg.rt().screen().name, "RoomResumen");
  ASSERT_TRUE(tg.game->replays && tg.game->replays->last());
  const Replay replay = *tg.game->replays->last();
  // A lower best than the play's, which a watched play would beat if it were stored.
  std::ofstream(tg.save / "Canciones.ini") << "[tutorial]\nhecho=1\n[4]\naciertos=1\n";
  const std::string progress = read(tg.save / "Canciones.ini");
  const std::set<std::string> kept = files_in(tg.save / "replays");
  const double hits = tg.G().ContadorAciertos;
  tap_watch();
  ASSERT_TRUE(tg.game->stand_in);
  const uint64_t host_frame = tg.rt().frame_number();
  auto* watch = dynamic_cast<Watch*>(tg.game->stand_in.get());
  ASSERT_TRUE(watch);
  int frames = 0, taps_shown = 0, held = 0;
  bool heard = false;
  const SongRow& row = *find_song(4);
  while (tg.game->stand_in && frames < 1000) {
    tg.frame();
    ++frames;
    if (!tg.game->stand_in) break;
    Game& shown = watch->run().game();
    if (shown.G.Room != "Juego" || !shown.rt.drew_last_frame()) continue;
    EXPECT_TRUE(drew_text(tg.renderer(), "REPLAY"));
    heard = heard || tg.audio().find(row.pista) != nullptr;
    for (const PointerState& p : shown.rt.pointers()) {
      if (!p.held) continue;
      ++held;
      taps_shown += framed(tg.renderer(), p.x, p.y);
    }
  }
  // Every frame of the play and the one that entered it; the bot's taps, each shown.
  EXPECT_EQ(frames, static_cast<int>(replay.tick_us.size()) + 1);
  EXPECT_TRUE(heard);
  EXPECT_EQ(held, 3);
  EXPECT_EQ(taps_shown, held);
  // The results screen stood still and goes on as it was; nothing was stored.
  EXPECT_EQ(tg.rt().frame_number(), host_frame);
  EXPECT_EQ(tg.rt().screen().name, "RoomResumen");
  EXPECT_EQ(tg.G().ContadorAciertos, hits);
  EXPECT_EQ(read(tg.save / "Canciones.ini"), progress);
  EXPECT_EQ(files_in(tg.save / "replays"), kept);
  EXPECT_TRUE(tg.audio().instances().empty());
  tg.frame();
  EXPECT_EQ(tg.rt().frame_number(), host_frame + 1);
}

TEST_F(Watching, TheBackKeyLeavesItAndAnotherBuildsReplaySaysSo) {
  tap_watch();
  ASSERT_TRUE(tg.game->stand_in);
  for (int i = 0; i < 20; ++i) tg.frame();
  ASSERT_TRUE(tg.game->stand_in);
  EXPECT_FALSE(drew_text(tg.renderer(), "another build"));
  tg.frame(TestGame::back_key());
  EXPECT_FALSE(tg.game->stand_in);
  EXPECT_TRUE(tg.audio().instances().empty());  // its sound went with it
  EXPECT_EQ(tg.rt().screen().name, "RoomResumen");

  Replay other = *tg.game->replays->last();
  other.build = "0000000000000000";
  std::string why;
  ASSERT_TRUE(tg.game->replays->watch(other, &why)) << why;
  tg.frames(5);
  EXPECT_TRUE(drew_text(tg.renderer(), "another build's: not verified"));
  EXPECT_FALSE(tg.game->replays->watch(other, &why));  // one at a time
  EXPECT_EQ(why, "another replay is playing");
  // A song that is not here cannot be watched, and says why.
  other.song_id = "song-0123456789abcdef";
  other.difficulty = "easy";
  tg.game->stand_in.reset();
  EXPECT_FALSE(tg.game->replays->watch(other, &why));
  EXPECT_NE(why.find("not among the songs here"), std::string::npos);
  EXPECT_FALSE(tg.game->stand_in);
}

TEST_F(Watching, NotDuringAPlay) {
  tg.frame(TestGame::down(0, 100, 405));  // retry
  tg.frame(TestGame::up(0, 100, 405));
  ASSERT_EQ(tg.rt().screen().name, "room3");
  std::string why;
  EXPECT_FALSE(tg.game->replays->watch(*tg.game->replays->last(), &why));
  EXPECT_EQ(why, "not during a play");
  EXPECT_FALSE(tg.game->stand_in);
}

TEST_F(Watching, APlayFromADeviceHeardLaterHasItsMusicWaitHere) {
  // Recorded where the sound came 40 ms after its frame; this one (headless) is heard at once.
  Replay later = *tg.game->replays->last();
  for (auto& [name, v] : later.settings)
    if (name == "lead_us") v = 40000;
  std::string why;
  ASSERT_TRUE(tg.game->replays->watch(later, &why)) << why;
  tg.frame();  // the play screen entered, the recordings started
  const HeadlessAudio::Instance* backing = tg.audio().find(find_song(4)->pista);
  ASSERT_TRUE(backing);
  // As late as the play itself asked for (song 4 lays its chart out on whole frames), and 40 ms.
  auto* watch = dynamic_cast<Watch*>(tg.game->stand_in.get());
  ASSERT_TRUE(watch);
  EXPECT_EQ(backing->pos_us, -40000 - std::llround(watch->run().game().play.delay_us));
}

}  // namespace
}  // namespace tf
