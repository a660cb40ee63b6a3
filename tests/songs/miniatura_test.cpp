// The song-select thumbnails: the bar each draws from its song's stored best, and the pointer
// event that starts its song.
#include "songs/miniatura.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/screens/menu_helpers.hpp"

namespace tf::test {
namespace {

struct BarCase {
  int song;
  const char* best;  // stored "aciertos", or nullptr for none
  double width;      // drawn width of the filled part
};

class ThumbnailBarTest : public ::testing::TestWithParam<BarCase> {};

// Reached as a player does: the title screen sets the fill colour, Play opens page 1 and the
// arrow page 2.
TEST_P(ThumbnailBarTest, FilledPartIsBestScaledToTheDeclaredCount) {
  const BarCase& c = GetParam();
  TestGame t;
  std::string save = "[tutorial]\nhecho=1\n";
  if (c.best) save += "[" + std::to_string(c.song) + "]\naciertos=" + c.best + "\n";
  t.write_save(save);
  t.start();
  tap(t, "btn_play");
  ASSERT_EQ(t.rt().screen().name, "room1");
  if (c.song > 6) {
    tap(t, "FlechaDerecha");
    ASSERT_EQ(t.rt().screen().name, "Menu2");
  }
  t.renderer().set_recording(true);
  t.frame();

  const std::string type = c.song == 1 ? "Miniatura" : "Miniatura" + std::to_string(c.song);
  Entity* e = entity_named(t, type);
  ASSERT_NE(e, nullptr);
  const std::vector<DrawCall> rects = rects_at(t, e->x - 100, e->y - 100);
  ASSERT_EQ(rects.size(), 3u);
  // The band, black.
  EXPECT_EQ(rects[0].args[2], e->x + 100);
  EXPECT_EQ(rects[0].args[3], e->y - 70);
  EXPECT_EQ(rects[0].args[4], 0);
  EXPECT_EQ(rects[0].colour, 0);
  EXPECT_DOUBLE_EQ(rects[0].alpha, 0.7);
  // The filled part, from the band's left edge.
  EXPECT_NEAR(rects[1].args[2] - rects[1].args[0], c.width, 0.005);
  EXPECT_EQ(rects[1].args[3], e->y - 70);
  EXPECT_EQ(rects[1].args[4], 0);
  EXPECT_EQ(rects[1].colour, 65280);
  EXPECT_DOUBLE_EQ(rects[1].alpha, 0.7);
  // The outline of the band.
  EXPECT_EQ(rects[2].args[2], e->x + 100);
  EXPECT_EQ(rects[2].args[4], 1);
  EXPECT_EQ(rects[2].colour, 65280);
  EXPECT_DOUBLE_EQ(rects[2].alpha, 0.7);
  // The cover is drawn under the bar, centred on the thumbnail.
  bool cover = false;
  for (const DrawCall& im : t.renderer().calls_named("image")) {
    cover = cover || (im.text == miniatura_image(c.song) && im.args[0] == e->x &&
                      im.args[1] == e->y && im.alpha == 1);
  }
  EXPECT_TRUE(cover);
}

INSTANTIATE_TEST_SUITE_P(
    Bests, ThumbnailBarTest,
    ::testing::Values(BarCase{1, nullptr, 0},      // nothing stored: band and outline only
                      BarCase{9, "0", 0},          //
                      BarCase{3, "174", 200},      // best = declared count
                      BarCase{12, "95", 200},      //
                      BarCase{4, "276", 201.46},   // every chart entry of song 4: past the band
                      BarCase{7, "384", 200},      // every repeated entry of song 7 counts
                      BarCase{1, "122", 192.13},   // the widest bars a play can earn
                      BarCase{2, "185", 198.92},   //
                      BarCase{10, "208", 198.10},  //
                      BarCase{6, "1", 200.0 / 566}));

TEST(ThumbnailTest, TheTutorialsBestShowsOnNoThumbnail) {
  TestGame t;
  t.write_save("[tutorial]\nhecho=1\n[100]\naciertos=14\n");
  t.start();
  tap(t, "btn_play");
  for (const char* page : {"room1", "Menu2"}) {
    ASSERT_EQ(t.rt().screen().name, page);
    for (Entity* e : t.rt().live_entities()) {
      if (auto* m = dynamic_cast<MiniaturaBase*>(e)) {
        EXPECT_EQ(m->avance, 0) << e->info().name;
      }
    }
    if (std::string(page) == "room1") tap(t, "FlechaDerecha");
  }
}

// Pointer events on a thumbnail of page 1, and whether (and when) its song starts.
struct StartCase {
  const char* name;
  const char* thumb;
  bool down_on_thumb;  // else the pointer goes down on empty space
  bool up_on_thumb;    // else it is lifted over empty space
  int starts_on;       // 0: never, 1: the down frame, 2: the up frame
  double song;
};

class ThumbnailStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ThumbnailStartTest, StartsOnTheEventOfItsSong) {
  const StartCase& c = GetParam();
  TestGame t;
  t.opts.first_screen = "room1";
  t.start();
  t.song_length(static_cast<int>(c.song), 60);
  const double empty_x = 240, empty_y = 760;  // between the covers, clear of the arrow
  t.frame(c.down_on_thumb ? down_on(t, c.thumb) : TestGame::down(0, empty_x, empty_y));
  EXPECT_EQ(t.rt().screen().name, c.starts_on == 1 ? "room3" : "room1");
  if (t.rt().screen().name == "room1") {
    t.frame(c.up_on_thumb ? up_on(t, c.thumb) : TestGame::up(0, empty_x, empty_y));
  } else {
    t.frame(TestGame::up(0, empty_x, empty_y));  // lifting it afterwards changes nothing
  }
  EXPECT_EQ(t.rt().screen().name, c.starts_on ? "room3" : "room1");
  EXPECT_EQ(t.G().Cancion, c.starts_on ? c.song : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Events, ThumbnailStartTest,
    ::testing::Values(StartCase{"Song1DownAndUpOnIt", "Miniatura", true, true, 2, 1},
                      StartCase{"Song1DownOnItUpAway", "Miniatura", true, false, 0, 1},
                      StartCase{"Song1DownAwayUpOnIt", "Miniatura", false, true, 2, 1},
                      StartCase{"Song2DownOnIt", "Miniatura2", true, false, 1, 2},
                      StartCase{"Song6DownOnIt", "Miniatura6", true, true, 1, 6},
                      StartCase{"Song2DownAwayUpOnIt", "Miniatura2", false, true, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThumbnailTest, PageTwoStartsItsSongsOnPress) {
  TestGame t;
  t.opts.first_screen = "Menu2";
  t.start();
  t.song_length(11, 60);
  t.frame(down_on(t, "Miniatura11"));
  EXPECT_EQ(t.rt().screen().name, "room3");
  EXPECT_EQ(t.G().Cancion, 11);
  EXPECT_EQ(t.G().Notas, 89);
}

}  // namespace
}  // namespace tf::test
