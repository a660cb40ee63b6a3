// The play screen's drawing as recorded calls: where the neck, fret bars, HUD floors and texts land
// in world terms, the background colour, the pause mask and the particle curtain.
#include "stage/stage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gameplay/play_layout.hpp"
#include "songs/song_start.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::TestGame;

struct Stage : ::testing::Test {
  void begin(int song = 3) {
    tg.write_chart(std::string(find_song(song)->chart), "bpm 120\nfirst_beat 100\n1 100\n");
    tg.song_length(song, 600);
    tg.start();
    IniciarCancion(*tg.game, *find_song(song));
    tg.frame();
    tg.renderer().set_recording(true);
    tg.frame();
  }
  std::vector<DrawCall> calls(const char* name) { return tg.renderer().calls_named(name); }
  TestGame tg;
};

void expect_vec(Vec3 v, double x, double y, double z, double eps = 0.05) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

TEST_F(Stage, NeckSpansTheLaneFieldJustUnderThePlaySurface) {
  begin();
  const auto cyl = calls("cylinder");
  const auto neck =
      std::find_if(cyl.begin(), cyl.end(), [](const DrawCall& c) { return c.args[6] == 9; });
  ASSERT_NE(neck, cyl.end());
  expect_vec(neck->transform.apply({neck->args[0], neck->args[1], neck->args[2]}), -20, 800, -1);
  expect_vec(neck->transform.apply({neck->args[3], neck->args[4], neck->args[5]}), 500, -800, -30);
  EXPECT_EQ(tg.renderer().alpha_test_ref(), 40);
}

TEST_F(Stage, FretBarsSpawnEveryFiftyFramesAndScrollLikeNotes) {
  begin(4);
  auto bars = [&] {
    std::vector<double> ys;
    for (const auto& c : calls("box")) {
      if (c.args[6] == 8) ys.push_back(c.transform.apply({0, 0, 0}).y);
    }
    return ys;
  };
  tg.frames(48);  // the screen was built in frame 1; this is frame 50
  EXPECT_TRUE(bars().empty());
  tg.frame();
  ASSERT_EQ(bars().size(), 1u);
  EXPECT_NEAR(bars()[0], -816 + 24, 0.01);  // created in the timer stage, moved in the same frame
  tg.frames(50);
  ASSERT_EQ(bars().size(), 2u);
  EXPECT_NEAR(bars()[0] - bars()[1], 50 * 24, 0.1);
}

TEST(StageBars, FretBarsGoOnceOutOfViewSoALongSongKeepsOnlyTheOnesOnTheNeck) {
  // The slowest song and the fastest, for 100 s of play.
  for (const int song : {12, 4}) {
    SCOPED_TRACE(song);
    TestGame tg;
    tg.write_chart(std::string(find_song(song)->chart), "bpm 120\nfirst_beat 100\n1 100\n");
    tg.song_length(song, 600);
    tg.start();
    IniciarCancion(*tg.game, *find_song(song));
    const double step = find_song(song)->velocidad;  // units a frame at the song's frame rate
    size_t most = 0;
    for (int f = 0; f < 3000; ++f) {
      tg.frame();
      tg.rt().for_each(kTrasto, [](const Entity& bar) { EXPECT_LE(bar.y, play::kFretGoneY); });
      most = std::max(most, tg.rt().count(kTrasto));
    }
    EXPECT_GE(tg.rt().created(kTrasto), 59u);
    // As many as fit between where they come in and where they go, one more while one leaves.
    const double on_neck = (play::kFretGoneY - play::kFretY) / (step * play::kFretFrames);
    EXPECT_LE(most, static_cast<size_t>(std::ceil(on_neck)) + 1);
  }
}

TEST_F(Stage, HudFloorsAndTextsInTheTiltedFrame) {
  begin();
  tg.G().Avance = 100;
  tg.G().AvanceAcierto = 50;
  tg.frame();
  const auto floors = calls("floor");
  auto with_texture = [&](int tex) {
    return *std::find_if(floors.begin(), floors.end(),
                         [&](const DrawCall& c) { return c.args[6] == tex; });
  };
  const DrawCall frame = with_texture(11);
  // The frame's upper edge stands above the far end of the neck.
  expect_vec(frame.transform.apply({frame.args[0], frame.args[1], frame.args[2]}), -200, -736.8,
             323.9);
  EXPECT_EQ(frame.args[3], 680);
  std::vector<DrawCall> bars;
  for (const auto& f : floors) {
    if (f.args[6] == kNoTexture) bars.push_back(f);
  }
  ASSERT_EQ(bars.size(), 2u);
  for (const auto& b : bars) {
    if (b.colour == 0) {
      EXPECT_EQ(b.args[3], 100);
      EXPECT_EQ(b.args[2], -295);
    } else {
      EXPECT_EQ(b.colour, 65280);
      EXPECT_EQ(b.args[3], 50);
      EXPECT_EQ(b.args[2], -294);
    }
  }
  const DrawCall pause = with_texture(19);
  EXPECT_EQ(pause.args[0], -300);
  EXPECT_EQ(pause.args[3], -450);  // right to left: the image shows mirrored
}

TEST_F(Stage, CounterTextKeepsItsLastDigitInPlace) {
  begin();
  const Entity* puntos = tg.rt().first(kPuntos);
  for (const auto& [count, shift] : std::vector<std::pair<double, double>>{
           {0, 70}, {9, 70}, {10, 35}, {99, 35}, {100, 0}, {276, 0}}) {
    tg.G().ContadorAciertos = count;
    tg.frame();
    bool found = false;
    for (const auto& t : calls("text")) {
      if (t.text == "1:25") {
        EXPECT_EQ(t.args[1], -425);
        continue;
      }
      found = true;
      EXPECT_EQ(t.text, std::to_string(static_cast<int>(count)));
      EXPECT_EQ(t.args[0], puntos->x + shift);
      EXPECT_EQ(t.args[2], puntos->depth);
      // Drawn under the identity the others leave.
      expect_vec(t.transform.apply({1, 2, 3}), 1, 2, 3, 1e-9);
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(Stage, BackgroundHueCreepsAndAnyHueConverts) {
  EXPECT_EQ(hsv_colour(0, 255, 200), make_colour(200, 0, 0));
  EXPECT_EQ(hsv_colour(42.5, 255, 200), make_colour(200, 200, 0));
  EXPECT_EQ(hsv_colour(127.5, 255, 200), make_colour(0, 200, 200));
  EXPECT_EQ(hsv_colour(212.5, 255, 200), make_colour(200, 0, 200));
  EXPECT_EQ(hsv_colour(255 + 42.5, 255, 200), hsv_colour(42.5, 255, 200));
  EXPECT_EQ(hsv_colour(1.5, 255, 200), make_colour(200, 7, 0));
  tg.write_chart("song03.chart", "bpm 120\nfirst_beat 100\n1 100\n");
  tg.song_length(3, 600);
  tg.start();
  IniciarCancion(*tg.game, *find_song(3));
  tg.frame();
  EXPECT_EQ(tg.G().hue, 1);
  tg.frame();
  EXPECT_EQ(tg.G().hue, 1.5);
  EXPECT_EQ(tg.renderer().clear_colour(), make_colour(200, 7, 0));
  tg.frames(507);
  EXPECT_EQ(tg.G().hue, 255);
  tg.frame();
  EXPECT_EQ(tg.G().hue, 255.5);  // unbounded
}

TEST_F(Stage, PauseMaskDrawsOnlyWhileHaltedAndSwapsEveryFifteenFrames) {
  begin();
  auto mask_slot = [&]() -> int {
    for (const auto& f : calls("floor")) {
      if (f.args[6] == 17 || f.args[6] == 18) return static_cast<int>(f.args[6]);
    }
    return 0;
  };
  tg.rt().set_type_visible(kMascara, true);
  tg.frames(17);  // the mask was created in frame 1 with the screen; this is frame 19
  EXPECT_EQ(mask_slot(), 0);
  tg.G().pause = 1;
  tg.frame();  // a halt that begins 19 frames after creation starts on the second picture
  EXPECT_EQ(mask_slot(), 18);
  tg.frames(10);
  EXPECT_EQ(mask_slot(), 18);
  tg.frame();  // 30 frames after creation
  EXPECT_EQ(mask_slot(), 17);
  tg.G().pause = 0;
  tg.frame();
  EXPECT_EQ(mask_slot(), 0);
}

TEST_F(Stage, ParticleCurtainFillsToTwoHundredInAnUprightPlane) {
  begin();
  tg.frames(60);
  const auto parts = calls("particle");
  EXPECT_EQ(parts.size(), 200u);
  const Entity* p = tg.rt().first(kParticulas);
  for (const auto& c : parts) {
    const Vec3 w = c.transform.apply({c.args[0], c.args[1], c.args[2]});
    EXPECT_NEAR(w.x, p->x - p->depth, 1e-6);
    EXPECT_GE(w.y, p->y - 400);
    EXPECT_LE(w.y, p->y + 500);
    EXPECT_LE(w.z, 500 - p->y + 1e-6);
  }
}

}  // namespace
}  // namespace tf
