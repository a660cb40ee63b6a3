// The results screen: the bar that grows to the share of notes hit, the three buttons, and what
// the play teaches under them.
#include <gtest/gtest.h>

#include "core/sounds.hpp"
#include "screens/indicador.hpp"
#include "screens/marcador.hpp"
#include "songs/song_start.hpp"
#include "tests/screens/menu_helpers.hpp"

namespace tf::test {
namespace {

// A results screen as a play of song 12 leaves it (the song fields set, the title screen's fill
// colour), with the given hit count and note count.
void enter_results(TestGame& t, double hits, double notas = 95, const PlayRecord& play = {}) {
  t.opts.first_screen = "RoomResumen";
  Game& g = t.make();
  g.play = play;
  g.G.colorMenu = 65280;
  g.G.Cancion = 12;
  g.G.Notas = notas;
  g.G.Pista = 26;
  g.G.Guitarras = 27;
  g.G.velocidad = 10;
  g.G.desired_fps = 30;
  g.G.ContadorAciertos = hits;
  t.start();
  t.song_length(12, 60);
  t.audio().set_length_us(kSndNext, 200000);
  t.audio().set_length_us(kSndPlay, 200000);
}

// Band and fill of the results bar drawn in the last frame (the bar stands at (240, 300)).
struct Bar {
  DrawCall band, fill;
};
Bar drawn_bar(TestGame& t) {
  const std::vector<DrawCall> r = rects_at(t, 40, 320);
  EXPECT_EQ(r.size(), 2u);
  if (r.size() != 2) return {};
  return {r[0], r[1]};
}

struct GrowthCase {
  double notas, hits;
  std::vector<std::pair<int, double>> fill_at;  // frame (from 1), drawn fill length
};

class ResultsBarTest : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(ResultsBarTest, FillGrowsTwoUnitsPerFrameThenHoldsTheTarget) {
  const GrowthCase& c = GetParam();
  TestGame t;
  enter_results(t, c.hits, c.notas);
  t.renderer().set_recording(true);
  int frame = 0;
  for (const auto& [at, length] : c.fill_at) {
    while (frame < at) {
      t.frame();
      ++frame;
    }
    const Bar bar = drawn_bar(t);
    EXPECT_NEAR(bar.fill.args[2] - bar.fill.args[0], length, 1e-9) << "frame " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ResultsBarTest,
    ::testing::Values(
        // Every declared note hit: full after 200 frames.
        GrowthCase{174, 174, {{1, 2}, {2, 4}, {199, 398}, {200, 400}, {201, 400}, {300, 400}}},
        // No hit: nothing to grow.
        GrowthCase{174, 0, {{1, 0}, {2, 0}, {30, 0}}},
        // A target of 3: the second frame overshoots by 1, the third draws the target.
        GrowthCase{400, 3, {{1, 2}, {2, 4}, {3, 3}, {4, 3}, {50, 3}}},
        // 30 of 95: the target 126.3157...; frame 64 draws 128, frame 65 the target.
        GrowthCase{95, 30, {{63, 126}, {64, 128}, {65, 400.0 / 95 * 30}, {90, 400.0 / 95 * 30}}},
        // More hits than declared notes: not clamped to the band.
        GrowthCase{174, 180, {{200, 400}, {207, 414}, {208, 400.0 / 174 * 180}}}));

TEST(ResultsScreenTest, BandIsBlackAtSevenTenthsAndFillIsTheMenuColourOpaque) {
  TestGame t;
  enter_results(t, 50);
  t.renderer().set_recording(true);
  t.frame();
  const Bar bar = drawn_bar(t);
  EXPECT_EQ(bar.band.args[2], 440);
  EXPECT_EQ(bar.band.args[3], 360);
  EXPECT_EQ(bar.band.args[4], 0);
  EXPECT_EQ(bar.band.colour, 0);
  EXPECT_DOUBLE_EQ(bar.band.alpha, 0.7);
  EXPECT_EQ(bar.fill.args[3], 360);
  EXPECT_EQ(bar.fill.colour, 65280);
  EXPECT_DOUBLE_EQ(bar.fill.alpha, 1);
  // The hit count as text.
  bool score = false;
  for (const DrawCall& c : t.renderer().calls_named("text_2d"))
    score = score || c.text == "50 / 95";
  EXPECT_TRUE(score);
}

TEST(ResultsScreenTest, TheTextCountsTheHitsAgainstTheNotesThePlayHad) {
  // Song 4 declares 274 notes; this chart has five, and the play hits none of them in time.
  TestGame t;
  t.write_chart("song04.chart", "bpm 120\nfirst_beat 10\n1 10\n2 12\n3 14\n1 30\n2 40\n");
  t.song_length(4, 3);
  t.start();
  IniciarCancion(*t.game, *find_song(4));
  for (int i = 0; i < 200 && t.rt().screen().name != "RoomResumen"; ++i) t.frame();
  ASSERT_EQ(t.rt().screen().name, "RoomResumen");
  const auto* text = static_cast<const Marcador*>(entity_named(t, "Marcador"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->score, "0 / 5");
}

TEST(ResultsScreenTest, WithoutANoteCountTheBarStaysEmpty) {
  TestGame t;
  enter_results(t, 0, 0);
  t.renderer().set_recording(true);
  t.frames(3);
  const Bar bar = drawn_bar(t);
  EXPECT_EQ(bar.fill.args[2], bar.fill.args[0]);
}

struct ButtonCase {
  const char* button;
  const char* screen;  // after the release; nullptr: the game has ended
};

class ResultsButtonTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ResultsButtonTest, ActsOnReleaseOnlyWithOneClick) {
  const ButtonCase& c = GetParam();
  TestGame t;
  enter_results(t, 40);
  t.frame(down_on(t, c.button));
  EXPECT_EQ(t.rt().screen().name, "RoomResumen");
  EXPECT_FALSE(t.rt().ended());
  EXPECT_EQ(instances_of(t, kSndNext), 0);

  t.frame(up_on(t, c.button));
  if (c.screen) {
    EXPECT_EQ(t.rt().screen().name, c.screen);
  } else {
    EXPECT_TRUE(t.rt().ended());
  }
  EXPECT_EQ(instances_of(t, kSndNext), 1);
  EXPECT_EQ(instances_of(t, kSndPlay), 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ResultsButtonTest,
                         ::testing::Values(ButtonCase{"recargar", "room3"},
                                           ButtonCase{"Menu", "room1"},
                                           ButtonCase{"Cerrar", nullptr}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST(ResultsScreenTest, RetryPlaysTheSameSongAgainFromItsStart) {
  TestGame t;
  enter_results(t, 40);
  t.G().Avance = 500;
  t.G().AvanceAcierto = 300;
  t.renderer().set_recording(true);
  tap(t, "recargar");
  ASSERT_EQ(t.rt().screen().name, "room3");
  EXPECT_EQ(t.G().Cancion, 12);
  EXPECT_EQ(t.G().Notas, 95);
  EXPECT_EQ(t.G().ContadorAciertos, 0);
  EXPECT_EQ(t.G().Avance, -192);
  EXPECT_EQ(t.G().AvanceAcierto, -192);
  EXPECT_TRUE(t.renderer().is_3d());
  // Both recordings of song 12 start afresh, once each.
  EXPECT_EQ(instances_of(t, 26), 1);
  EXPECT_EQ(instances_of(t, 27), 1);
  ASSERT_NE(t.audio().find(26), nullptr);
  EXPECT_EQ(t.audio().find(26)->pos_us, 0);
}

struct LessonCase {
  const char* what;
  PlayRecord play;
  std::vector<std::string> lines;  // drawn under the buttons, top to bottom
};

PlayRecord record(int chart, int hits, int streak, std::vector<double> errors, bool best = false,
                  SaveOutcome saved = SaveOutcome::kSaved) {
  PlayRecord p;
  p.chart_notes = chart;
  p.frame_ms = 1000.0 / 30;
  for (int i = 0; i < hits; ++i)
    p.hit(i < static_cast<int>(errors.size()),
          i < static_cast<int>(errors.size()) ? errors[static_cast<size_t>(i)] : 0);
  p.longest_streak = streak;
  p.new_best = best;
  p.best_saved = saved;
  return p;
}

TEST(ResultsScreenTest, UnderTheButtonsTheShareStreakTimingAHintAndANewBest) {
  const LessonCase cases[] = {
      {"a fair play",
       record(7, 5, 3, {20, 0, 10, 14, 18}),
       {"71 % of the notes hit", "Longest streak 3", "12 ms late on average, spread 8 ms"}},
      {"early by more than a frame, a new best",
       record(4, 4, 4, {-30, -40, -38, -42}, true),
       {"100 % of the notes hit", "Longest streak 4", "38 ms early on average, spread 5 ms",
        "Over a frame off: try Calibrate", "New best!"}},
      {"on time",
       record(2, 2, 2, {0.4, -0.2}),
       {"100 % of the notes hit", "Longest streak 2", "On time on average, spread 0 ms"}},
      {"no timed hit", record(3, 1, 1, {}), {"33 % of the notes hit", "Longest streak 1"}},
      {"a new best the disk would not take",
       record(3, 3, 3, {}, true, SaveOutcome::kFailed),
       {"100 % of the notes hit", "Longest streak 3", "New best, but not saved"}},
      {"a new best waiting for a busy save folder",
       record(3, 3, 3, {}, true, SaveOutcome::kLater),
       {"100 % of the notes hit", "Longest streak 3", "New best! (to be saved)"}},
      {"no chart", record(0, 0, 0, {}), {"0 % of the notes hit", "Longest streak 0"}},
  };
  for (const LessonCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame t;
    enter_results(t, c.play.hits, 95, c.play);
    t.renderer().set_recording(true);
    t.frame();
    std::vector<std::string> drawn;
    double last_y = 0;
    for (const DrawCall& d : t.renderer().calls_named("text_2d")) {
      if (d.args[1] <= 620) continue;  // the title and the hit count stand above the buttons
      EXPECT_GT(d.args[1], last_y) << d.text;
      EXPECT_LT(d.args[1], 800) << d.text;
      last_y = d.args[1];
      drawn.push_back(d.text);
    }
    EXPECT_EQ(drawn, c.lines);
  }
}

}  // namespace
}  // namespace tf::test
