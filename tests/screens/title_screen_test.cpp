// The title screen's Play button: its two frames, and the gate that starts the tutorial until the
// progress file records it as played and opens song select from then on.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/sounds.hpp"
#include "screens/btn_play.hpp"
#include "tests/screens/menu_helpers.hpp"

namespace tf::test {
namespace {

class TitleScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.start();
    t.audio().set_length_us(kSndPlay, 500000);
    t.song_length(100, 60);
    t.renderer().set_recording(true);
  }
  BtnPlay& button() { return *static_cast<BtnPlay*>(entity_named(t, "btn_play")); }
  std::string drawn_button_image() {
    for (const DrawCall& c : t.renderer().calls_named("image")) {
      if (c.text.rfind("btn_play_", 0) == 0) return c.text;
    }
    return "";
  }

  TestGame t;
};

TEST_F(TitleScreenTest, PressShowsHeldFrameAndOnlyAReleaseOverTheButtonRunsTheGate) {
  t.frame();
  EXPECT_EQ(button().image_index, 0);
  EXPECT_EQ(drawn_button_image(), "btn_play_0");

  t.frame(down_on(t, "btn_play"));
  EXPECT_EQ(button().image_index, 1);
  EXPECT_EQ(drawn_button_image(), "btn_play_1");

  // Released away from the button: it stays held down and nothing else happens.
  t.frame(TestGame::up(0, 240, 120));
  EXPECT_EQ(t.rt().screen().name, "room0");
  EXPECT_EQ(button().image_index, 1);
  EXPECT_EQ(drawn_button_image(), "btn_play_1");
  EXPECT_EQ(instances_of(t, kSndPlay), 0);

  // A release over it runs the gate although the press did not begin there.
  t.frame(up_on(t, "btn_play"));
  EXPECT_EQ(t.rt().screen().name, "room3");
}

struct GateCase {
  const char* save;  // progress file, or nullptr for none
  const char* screen;
  double cancion;
  int clicks;  // snd_Play started in the release frame
};

class GateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTest, ReleaseChoosesTutorialOrSongSelectByTheStoredFlag) {
  const GateCase& c = GetParam();
  TestGame t;
  if (c.save) t.write_save(c.save);
  t.start();
  t.audio().set_length_us(kSndPlay, 500000);
  t.song_length(100, 60);
  tap(t, "btn_play");
  EXPECT_EQ(t.rt().screen().name, c.screen);
  EXPECT_EQ(t.G().Cancion, c.cancion);
  // Every instance started this frame is still at its start.
  EXPECT_EQ(instances_of(t, kSndPlay), c.clicks);
  for (const auto& i : t.audio().instances()) {
    if (i.id == kSndPlay) {
      EXPECT_EQ(i.pos_us, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, GateTest,
                         ::testing::Values(GateCase{nullptr, "room3", 100, 2},
                                           GateCase{"[1]\naciertos=40\n", "room3", 100, 2},
                                           GateCase{"[tutorial]\nhecho=0\n", "room3", 100, 2},
                                           GateCase{"[tutorial]\nhecho=1\n", "room1", 0, 1},
                                           GateCase{"[tutorial]\nhecho=2\n", "room1", 0, 1},
                                           GateCase{"[tutorial]\nhecho=-1\n", "room1", 0, 1}));

TEST_F(TitleScreenTest, FlagIsReadFromTheFileOnEveryRelease) {
  tap(t, "btn_play");
  ASSERT_EQ(t.rt().screen().name, "room3");
  EXPECT_EQ(t.G().Cancion, 100);

  // Leaving the tutorial by the back key records it as played: the next release opens room1.
  t.frame(TestGame::back_key());
  ASSERT_EQ(t.rt().screen().name, "room0");
  tap(t, "btn_play");
  EXPECT_EQ(t.rt().screen().name, "room1");

  // Nothing is kept between releases: with the flag gone from the file, Play starts the tutorial.
  t.frame(TestGame::back_key());
  ASSERT_EQ(t.rt().screen().name, "room0");
  std::filesystem::remove(t.save / "Canciones.ini");
  tap(t, "btn_play");
  EXPECT_EQ(t.rt().screen().name, "room3");
  EXPECT_EQ(t.G().Cancion, 100);
}

}  // namespace
}  // namespace tf::test
