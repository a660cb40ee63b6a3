// The imported songs' pages lead to a song's best replay: its picked row's label says so and a tap
// there watches it over the page, which waits as it was; without a kept best (or with one that
// cannot be read, said in one line) the label is the row's as before, and a second tap plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "replay/replays.hpp"
#include "replay/watch.hpp"
#include "screens/import_pages.hpp"
#include "songs/imported_start.hpp"
#include "songs/song_pages_text.hpp"
#include "tests/songs/song_fixtures.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace song_pages;
using test::TestGame;

constexpr double kRowY = kRowsTop + kRowHeight / 2;  // the first row's centre
constexpr double kOnLabel = kRowX1 + 60, kOnTitle = 320;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void tap(TestGame& tg, double x, double y) {
  tg.frame(TestGame::down(0, x, y));
  tg.frame(TestGame::up(0, x, y));
}

// The frame's texts one after the other (a text wrapped onto lines reads whole again).
bool drew_text(const HeadlessRenderer& r, const std::string& piece) {
  std::string all;
  for (const DrawCall& c : r.calls_named("text_2d")) all += c.text + " ";
  return all.find(piece) != std::string::npos;
}

// A short imported song (its own chart), and the file of its best at expert as the bot plays it.
struct BestOnPages : ::testing::Test {
  BestOnPages() : root(test::temp_dir("best-pages")) {
    const fs::path folder = root / "one";
    fs::create_directories(folder);
    test::write_text(folder / "notes.chart",
                     "[Song]\n{\n  Resolution = 192\n}\n[SyncTrack]\n{\n  0 = B 120000\n}\n"
                     "[ExpertSingle]\n{\n  384 = N 0 0\n  576 = N 2 0\n  768 = N 1 0\n}\n");
    test::write_text(folder / "song.ini", "[song]\nname = One\nartist = Test\ndelay = 0\n");
    test::write_stand_in_ogg(folder / "song.ogg", 3);
    test::write_stand_in_ogg(folder / "guitar.ogg", 3);
    GameOptions o;
    o.autoplay = true;
    TestGame played(o, {}, "best-pages");
    played.make();
    played.game->songs.scan({root});
    Game& g = *played.game;
    g.before_first_frame = [&g] {
      std::string why;
      EXPECT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], Difficulty::kExpert, &why)) << why;
    };
    played.start();
    for (int i = 0; i < 600 && played.rt().screen().name != "RoomResumen"; ++i) played.frame();
    id = g.songs.songs()[0].id;
    best_name = "best-" + id + ".expert.trp";
    best_bytes = read_file(played.save / "replays" / best_name);
  }
  ~BestOnPages() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::string id, best_name, best_bytes;
};

TEST_F(BestOnPages, ThePickedSongsLabelWatchesItsBestAndOnlyWhenOneIsKept) {
  ASSERT_FALSE(best_bytes.empty());
  const struct {
    const char* what;
    bool kept, damaged;
  } cases[] = {
      {"a best kept", true, false},
      {"none kept", false, false},
      {"one kept that cannot be read", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame tg({}, {}, "best-pages");
    if (c.kept) {
      fs::create_directories(tg.save / "replays");
      test::write_text(tg.save / "replays" / best_name,
                       c.damaged ? best_bytes.substr(0, best_bytes.size() / 2) : best_bytes);
    }
    tg.opts.first_screen = "MenuImportadas";
    tg.make();
    tg.game->songs.scan({root});
    tg.renderer().set_recording(true);
    tg.start();
    tg.frame();
    const std::string watch_label = tg.game->texts(text::kWatchBest);
    EXPECT_FALSE(drew_text(tg.renderer(), watch_label));  // not before the song is picked
    testing::internal::CaptureStderr();
    tap(tg, kOnTitle, kRowY);
    tg.frame();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(tg.game->song_list.picked(), id);
    const bool watchable = c.kept && !c.damaged;
    EXPECT_EQ(drew_text(tg.renderer(), watch_label), watchable);
    EXPECT_TRUE(tg.game->texts.missing().empty()) << *tg.game->texts.missing().begin();
    EXPECT_EQ(said.find(id + ".expert") != std::string::npos, c.damaged) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.damaged ? 1 : 0) << said;
    tap(tg, kOnLabel, kRowY);
    if (!watchable) {
      // The label is the row's: the second tap plays the song.
      EXPECT_FALSE(tg.game->stand_in);
      tg.frames(3);
      EXPECT_EQ(tg.G().Room, "Juego");
      continue;
    }
    ASSERT_TRUE(tg.game->stand_in);
    auto* watch = dynamic_cast<Watch*>(tg.game->stand_in.get());
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->run().replay().song_id, id);
    EXPECT_EQ(watch->run().replay().difficulty, "expert");
    EXPECT_FALSE(tg.audio().find(kPreviewSound));  // the preview is silent meanwhile
    const uint64_t page_frame = tg.rt().frame_number();
    for (int i = 0; i < 2000 && tg.game->stand_in; ++i) tg.frame();
    EXPECT_FALSE(tg.game->stand_in);
    // The page waited as it was, the song still picked; its preview comes back.
    EXPECT_EQ(tg.rt().frame_number(), page_frame);
    EXPECT_EQ(tg.rt().screen().name, "MenuImportadas");
    EXPECT_EQ(tg.game->song_list.picked(), id);
    tg.frames(2);
    EXPECT_TRUE(tg.audio().find(kPreviewSound));
    // Beside the label, the row is as it was: a tap plays.
    tap(tg, kOnTitle, kRowY);
    tg.frames(3);
    EXPECT_FALSE(tg.game->stand_in);
    EXPECT_EQ(tg.G().Room, "Juego");
  }
}

}  // namespace
}  // namespace tf
