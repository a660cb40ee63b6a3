// The results screen: the bar that grows to the share of notes hit, the three buttons, and what
// the play teaches under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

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

// Band and fill of the results bar drawn in the last frame (the bar stands at (240, 225)).
struct Bar {
  DrawCall band, fill;
};
Bar drawn_bar(TestGame& t) {
  const std::vector<DrawCall> r = rects_at(t, 40, 245);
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
  EXPECT_EQ(bar.band.args[3], 285);
  EXPECT_EQ(bar.band.args[4], 0);
  EXPECT_EQ(bar.band.colour, 0);
  EXPECT_DOUBLE_EQ(bar.band.alpha, 0.7);
  EXPECT_EQ(bar.fill.args[3], 285);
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

// A play's figures; its bests, and how their writes went (the hit count's, then the score's).
PlayRecord record(int chart, int hits, std::vector<double> errors, bool best = false,
                  bool best_score = false, SaveOutcome saved = SaveOutcome::kSaved,
                  SaveOutcome score_saved = SaveOutcome::kSaved) {
  PlayRecord p;
  p.chart_notes = chart;
  p.frame_ms = 1000.0 / 30;
  p.half_window_ms = 240;
  for (int i = 0; i < hits; ++i)
    p.hit(i < static_cast<int>(errors.size()),
          i < static_cast<int>(errors.size()) ? errors[static_cast<size_t>(i)] : 0);
  p.new_best = best;
  p.new_best_score = best_score;
  p.best_saved = saved;
  p.best_score_saved = score_saved;
  return p;
}

TEST(ResultsScreenTest, UnderTheScoreTheShareTimingAHintAndWhichBestWasBeaten) {
  const LessonCase cases[] = {
      {"a fair play",
       record(7, 5, {20, 0, 10, 14, 18}),
       {"71 % of the notes hit", "12 ms late on average, spread 8 ms"}},
      {"early by more than a frame, a new hit count",
       record(4, 4, {-30, -40, -38, -42}, true),
       {"100 % of the notes hit", "38 ms early on average, spread 5 ms",
        "Over a frame off: try Calibrate", "New best hit count!"}},
      {"on time, a new score",
       record(2, 2, {0.4, -0.2}, false, true),
       {"100 % of the notes hit", "On time on average, spread 0 ms", "New best score!"}},
      {"no timed hit, both bests",
       record(3, 1, {}, true, true),
       {"33 % of the notes hit", "New best score and hit count!"}},
      {"a new hit count the disk would not take",
       record(3, 3, {}, true, false, SaveOutcome::kFailed),
       {"100 % of the notes hit", "New best hit count, but not saved"}},
      {"both bests, the score's waiting for a busy save folder",
       record(3, 3, {}, true, true, SaveOutcome::kSaved, SaveOutcome::kLater),
       {"100 % of the notes hit", "New best score and hit count! (to be saved)"}},
      {"a failed write outweighs one that waits",
       record(3, 3, {}, true, true, SaveOutcome::kLater, SaveOutcome::kFailed),
       {"100 % of the notes hit", "New best score and hit count, but not saved"}},
      {"a failed write of a best not beaten says nothing",
       record(3, 3, {}, false, true, SaveOutcome::kFailed, SaveOutcome::kSaved),
       {"100 % of the notes hit", "New best score!"}},
      {"no chart", record(0, 0, {}), {"0 % of the notes hit"}},
  };
  for (const LessonCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame t;
    enter_results(t, c.play.hits, 95, c.play);
    t.renderer().set_recording(true);
    t.frame();
    const Entity* lesson = entity_named(t, "Leccion");
    ASSERT_NE(lesson, nullptr);
    std::vector<std::string> drawn;
    double last_y = 0;
    for (const DrawCall& d : t.renderer().calls_named("text_2d")) {
      if (d.args[1] < lesson->y) continue;  // the score and its figures stand above
      EXPECT_GT(d.args[1], last_y) << d.text;
      EXPECT_LT(d.args[1] + 25, 800) << d.text;
      // A long line is drawn smaller, within the screen.
      EXPECT_GE(d.args[0], 0) << d.text;
      EXPECT_LE(d.args[0] + t.renderer().text_width(d.text) * d.args[2], 480) << d.text;
      last_y = d.args[1];
      drawn.push_back(d.text);
    }
    EXPECT_EQ(drawn, c.lines);
  }
}

TEST(ResultsScreenTest, BelowTheBarAndButtonsTheStarsScoreFiguresGradesAndHitErrors) {
  // 20 notes: twelve Perfect (one 6 ms early), then a miss, four Great late,
  // two Good early, and a miss; half the window is 240 ms.
  PlayRecord p;
  p.chart_notes = 20;
  p.frame_ms = 1000.0 / 30;
  p.half_window_ms = 240;
  double arrival = 0;
  for (int i = 0; i < 12; ++i) p.hit(true, i == 0 ? -6 : 0, ++arrival);
  p.miss(++arrival);
  for (int i = 0; i < 4; ++i) p.hit(true, 120, ++arrival);
  for (int i = 0; i < 2; ++i) p.hit(true, -200, ++arrival);
  p.miss(++arrival);
  TestGame t;
  enter_results(t, p.hits, 20, p);
  t.renderer().set_recording(true);
  t.frame();
  auto drawn = [&](const std::string& text) {
    for (const DrawCall& d : t.renderer().calls_named("text_2d"))
      if (d.text == text) return std::optional<DrawCall>(d);
    return std::optional<DrawCall>();
  };
  // 10 x 100 + 2 x 200 at 2x, then 4 x 70 and 2 x 40 at 1x: 1760 of the highest 3000 (59 %).
  EXPECT_TRUE(drawn("1,760"));
  EXPECT_TRUE(drawn("Accuracy 78.0 %"));  // (1200 + 280 + 80) / 2000
  EXPECT_TRUE(drawn("Max combo 12"));
  for (const char* label : {"PERFECT", "GREAT", "GOOD", "MISS"}) EXPECT_TRUE(drawn(label)) << label;
  for (const char* count : {"12", "4", "2"}) EXPECT_TRUE(drawn(count)) << count;
  // Three of five stars earned: the faint ones are the same image.
  std::vector<double> stars;
  for (const DrawCall& d : t.renderer().calls_named("image"))
    if (d.text == "estrella") stars.push_back(d.alpha);
  ASSERT_EQ(stars.size(), 5u);
  EXPECT_EQ(std::count(stars.begin(), stars.end(), 1.0), 3);
  // The strip: x 90 to 390, one tick per hit's place (the arrival at 240), the mean marked.
  const Entity* strip = entity_named(t, "FranjaError");
  ASSERT_NE(strip, nullptr);
  std::vector<double> ticks;
  double mean_x = -1;
  for (const DrawCall& d : t.renderer().calls_named("rect")) {
    if (d.args[1] < strip->y - 6 || d.args[3] > strip->y + 30) continue;
    const double w = d.args[2] - d.args[0], cx = (d.args[0] + d.args[2]) / 2;
    if (w == 1.5) ticks.push_back(cx);
    if (w == 3) mean_x = cx;
  }
  std::sort(ticks.begin(), ticks.end());
  // -200 ms at 240 - 125, -6 at 240 - 4 (whole units), 0 at 240, 120 at 240 + 75.
  EXPECT_EQ(ticks, (std::vector<double>{115, 236, 240, 315}));
  const double mean_ms = (-6 + 4 * 120 - 400) / 18.0;
  EXPECT_NEAR(mean_x, 240 + mean_ms / 240 * 150, 1e-9);
  // Everything stands below the buttons (whose images reach 60 below their centres) and on the
  // screen.
  double buttons_bottom = 0;
  for (const char* b : {"recargar", "Menu", "Cerrar"})
    buttons_bottom = std::max(buttons_bottom, entity_named(t, b)->y + 60);
  for (const char* e : {"Puntuacion", "FranjaError", "Leccion"}) {
    const Entity* ent = entity_named(t, e);
    ASSERT_NE(ent, nullptr) << e;
    EXPECT_GE(ent->y, buttons_bottom) << e;
  }
  for (const DrawCall& d : t.renderer().calls_named("text_2d")) {
    const double bottom = d.args[1] + kFontEm * d.args[2];
    EXPECT_LE(bottom, 800) << d.text;
  }
}

}  // namespace
}  // namespace tf::test
