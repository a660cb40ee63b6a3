// The play screen from song start to its end: chart layout, note motion and the frame factor, the
// fret-bar rhythm, the end test and the screen-end record by either route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/sounds.hpp"
#include "gameplay/camara.hpp"
#include "songs/song_start.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::TestGame;

// A small chart per song number used here: notes in all three lanes.
const char* kChart = "bpm 120\nfirst_beat 60\n1 60\n2 60\n3 90\n1 120\n";

struct Play : ::testing::Test {
  void begin(int song, double seconds = 30, std::vector<int64_t> frame_us = {},
             const char* chart = kChart) {
    tg = std::make_unique<TestGame>(GameOptions{}, frame_us, "play");
    tg->enable_trace();
    tg->write_chart(std::string(find_song(song)->chart), chart);
    tg->song_length(song, seconds);
    tg->start();
    IniciarCancion(*tg->game, *find_song(song));
    tg->frame();  // the transition frame
    ASSERT_EQ(tg->rt().screen().name, "room3");
  }
  std::vector<Entity*> all(int type) {
    std::vector<Entity*> out;
    tg->rt().for_each(type, [&](Entity& e) { out.push_back(&e); });
    return out;
  }
  std::unique_ptr<TestGame> tg;
};

TEST_F(Play, ScreenStartLaysOutTheWholeChartAndSetsTheProgressScale) {
  begin(4);
  GameGlobals& g = tg->G();
  EXPECT_EQ(g.Room, "Juego");
  EXPECT_EQ(g.Avance, -192);
  EXPECT_EQ(g.AvanceAcierto, -192);
  EXPECT_DOUBLE_EQ(g.ValorNota, 870.0 / 274);
  const auto n1 = all(kNota), n2 = all(kNota2), n3 = all(kNota3);
  ASSERT_EQ(n1.size(), 2u);
  ASSERT_EQ(n2.size(), 1u);
  ASSERT_EQ(n3.size(), 1u);
  EXPECT_EQ(n1[0]->x, 96);
  EXPECT_EQ(n1[0]->y, -60 * 24);
  EXPECT_EQ(n1[1]->y, -120 * 24);
  EXPECT_EQ(n2[0]->x, 240);
  EXPECT_EQ(n3[0]->x, 384);
  EXPECT_EQ(n3[0]->y, -90 * 24);
  EXPECT_FALSE(n1[0]->visible);
  // Both recordings started once, the guitar silenced at once.
  const SongRow& row = *find_song(4);
  EXPECT_EQ(tg->trace_with({"audio.play", sound_name(row.pista)}).size(), 1u);
  EXPECT_EQ(tg->trace_with({"audio.play", sound_name(row.guitarras)}).size(), 1u);
  ASSERT_NE(tg->audio().find(row.guitarras), nullptr);
  EXPECT_EQ(tg->audio().find(row.guitarras)->gain, 0);
  EXPECT_EQ(tg->trace_with({"snd_Play"}).size(), 1u);
}

TEST_F(Play, FrameRateOfThePlayScreenPerSong) {
  for (int song : {1, 2, 3, 100}) {
    begin(song);
    EXPECT_EQ(tg->rt().fps(), song == 1 ? 27 : 30) << song;
  }
}

TEST_F(Play, Song2MovesNotes540UnitsInOneSecondAt30FramesPerSecond) {
  begin(2);
  const double y0 = all(kNota)[0]->y;
  tg->frames(30);  // one second at 30 frames per second
  EXPECT_NEAR(all(kNota)[0]->y - y0, 540.0, 0.05);
  EXPECT_NEAR(static_cast<Camara*>(tg->rt().first(kCamara))->frame_delta, 0.9, 1e-4);
}

TEST_F(Play, ALongFrameGivesAProportionalFrameFactor) {
  begin(3, 30, {33333, 100000});
  const double y0 = all(kNota)[0]->y;
  tg->frame();  // its previous frame lasted 100 ms
  EXPECT_DOUBLE_EQ(static_cast<Camara*>(tg->rt().first(kCamara))->frame_delta, 3.0);
  EXPECT_DOUBLE_EQ(all(kNota)[0]->y - y0, 60.0);
}

TEST_F(Play, AShakeSwaysTheViewTargetWithinThreeUnitsForFiveDrawnFrames) {
  begin(3, 600);
  tg->renderer().set_recording(true);
  auto target = [&] {
    const auto p = tg->renderer().calls_named("projection");
    EXPECT_EQ(p.size(), 1u);
    return p.empty() ? std::pair<double, double>{0, 0} : std::pair{p[0].args[3], p[0].args[4]};
  };
  double widest_x = 0, widest_y = 0;
  for (int shake = 0; shake < 300; ++shake) {
    tg->G().shake = 1;
    for (int f = 1; f <= 4; ++f) {
      tg->frame();
      const auto [x, y] = target();
      EXPECT_EQ(tg->G().shake, 1);
      EXPECT_GE(x, 237);
      EXPECT_LE(x, 243);
      EXPECT_GE(y, 287);
      EXPECT_LE(y, 293);
      widest_x = std::max(widest_x, std::abs(x - 240));
      widest_y = std::max(widest_y, std::abs(y - 290));
    }
    tg->frame();  // the fifth: back at the centre, the request cleared
    EXPECT_EQ(target(), (std::pair<double, double>{240, 290}));
    EXPECT_EQ(tg->G().shake, 0);
    tg->frame();  // and it stays there
    EXPECT_EQ(target(), (std::pair<double, double>{240, 290}));
  }
  EXPECT_GT(widest_x, 2.9);
  EXPECT_GT(widest_y, 2.9);
}

TEST_F(Play, NotesAreRevealedAtTheZoneAndCountedAtTheSink) {
  // velocidad 12: the first note starts at y = -840 and its shape reaches the zone at -780 in the
  // fifth frame.
  begin(11, 60, {}, "bpm 120\nfirst_beat 70\n1 70\n2 90\n3 90\n1 120\n");
  Entity* first = all(kNota)[0];
  tg->frames(4);
  EXPECT_FALSE(first->visible);
  tg->frames(2);
  EXPECT_TRUE(first->visible);
  // Untouched, every note reaches the sink and adds one step to Avance only.
  tg->frames(400);
  EXPECT_EQ(tg->rt().count(kNota) + tg->rt().count(kNota2) + tg->rt().count(kNota3), 0u);
  EXPECT_NEAR(tg->G().Avance, -192 + 4 * 870.0 / 89, 1e-9);
  EXPECT_EQ(tg->G().AvanceAcierto, -192);
}

TEST_F(Play, FretBarEveryFiftyFramesKeepsItsRhythmWhilePaused) {
  begin(3);
  auto bars = [&] { return tg->rt().count(kTrasto); };
  tg->frames(49);
  EXPECT_EQ(bars(), 0u);
  tg->frame();
  ASSERT_EQ(bars(), 1u);
  EXPECT_EQ(all(kTrasto)[0]->x, 240);
  tg->G().pause = 1;  // as the tutorial halt sets it
  tg->frames(50);
  EXPECT_EQ(bars(), 1u);
  tg->G().pause = 0;
  tg->frames(49);
  EXPECT_EQ(bars(), 1u);
  tg->frame();
  EXPECT_EQ(bars(), 2u);
}

TEST_F(Play, BackingTrackEndLeadsToResultsAndRecordsThePlay) {
  begin(3, 2.0);
  tg->G().ContadorAciertos = 7;  // as if seven hits had been scored
  int frames = 0;
  while (tg->rt().screen().name == "room3" && frames < 200) {
    tg->frame();
    ++frames;
  }
  EXPECT_EQ(tg->rt().screen().name, "RoomResumen");
  EXPECT_EQ(frames, 61);  // 60 frames of 33333 us fall 20 us short of the 2 s
  EXPECT_EQ(tg->G().Room, "Resumen");
  EXPECT_EQ(tg->G().ContadorAciertos, 7);
  EXPECT_EQ(tg->platform->file_ini().peek("Canciones.ini").size(), 1u);
  EXPECT_EQ(tg->rt().count(kNota), 0u);
}

// The screen-end sequence, in its order, from the trace and the renderer's recorded calls.
std::vector<std::string> screen_end_events(TestGame& tg) {
  std::vector<std::string> out;
  bool after_end = false, scores = false;
  for (const auto& l : tg.trace_lines()) {
    if (l.find("\"file\":\"Canciones.ini\"") != std::string::npos) after_end = true;
    if (!after_end) continue;
    // The best score's brackets are on a file of their own.
    if (l.find("ini.open") != std::string::npos)
      scores = l.find("\"file\":\"scores.ini\"") != std::string::npos;
    for (const char* e :
         {"ini.open", "ini.read", "ini.write", "ini.close", "audio.stop_all", "\"screen\""}) {
      if (l.find(e) == std::string::npos) continue;
      const bool on_file = std::string_view(e).starts_with("ini.");
      out.push_back(std::string(scores && on_file ? "scores " : "") + e);
    }
  }
  return out;
}

TEST_F(Play, TutorialEndWritesTheFlagThenTheBest) {
  begin(100, 1.0);
  tg->G().ContadorAciertos = 3;
  tg->frames(40);
  ASSERT_EQ(tg->rt().screen().name, "RoomResumen");
  EXPECT_EQ(
      screen_end_events(*tg),
      (std::vector<std::string>{"ini.open", "ini.write", "ini.close", "ini.open", "ini.read",
                                "ini.write", "ini.close", "scores ini.open", "scores ini.read",
                                "scores ini.close", "audio.stop_all", "\"screen\""}));
  const auto stored = tg->platform->file_ini().peek("Canciones.ini");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].section, "tutorial");
  EXPECT_EQ(stored[1].section, "100");
  EXPECT_EQ(stored[1].value, 3);
  // 3D drawing switched off at the end.
  EXPECT_FALSE(tg->renderer().is_3d());
}

TEST_F(Play, BackKeyLeavesForTheTitleEvenInTheFrameTheTrackEnds) {
  begin(3, 2.0);
  tg->G().ContadorAciertos = 5;
  tg->frames(59);  // the track ends during the next frame's mixer step
  ASSERT_EQ(tg->rt().screen().name, "room3");
  tg->frame(TestGame::back_key());
  EXPECT_EQ(tg->rt().screen().name, "room0");
  // stop_all twice: once by the back key, once by the play's own end; the play is recorded.
  EXPECT_EQ(tg->trace_with({"audio.stop_all"}).size(), 2u);
  EXPECT_EQ(tg->platform->file_ini().peek("Canciones.ini").at(0).value, 5);
  EXPECT_EQ(tg->trace_with({"\"screen\"", "RoomResumen"}).size(), 0u);
}

TEST_F(Play, APlayWithNoHitsWritesNothing) {
  begin(5, 1.0);
  tg->frames(40);
  ASSERT_EQ(tg->rt().screen().name, "RoomResumen");
  EXPECT_TRUE(tg->trace_with({"ini.write"}).empty());
}

TEST_F(Play, MissingBackingTrackEndsThePlayAtTheFirstFrame) {
  begin(6, 0);
  tg->frame();
  EXPECT_EQ(tg->rt().screen().name, "RoomResumen");
}

}  // namespace
}  // namespace tf
