// The score during play: the score, combo and multiplier in the band above the neck, clear of the
// notes and of the HUD's frame, time label, hit counter and pause image; each lane's judgement
// under its button for a moment.
#include "stage/score_hud.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "core/score_texts.hpp"
#include "core/texts.hpp"
#include "gameplay/notes.hpp"
#include "songs/song_start.hpp"
#include "tests/support/projection.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::project;
using test::TestGame;

struct Box {
  double x1, y1, x2, y2;
  bool meets(const Box& o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
};

// Where the camera shows a world rectangle (its corners' bounding box on the screen).
Box on_screen(std::initializer_list<Vec3> corners) {
  Box b{1e9, 1e9, -1e9, -1e9};
  for (const Vec3& c : corners) {
    const test::ScreenPoint p = project(c);
    b = {std::min(b.x1, p.x), std::min(b.y1, p.y), std::max(b.x2, p.x), std::max(b.y2, p.y)};
  }
  return b;
}
// A point of the HUD frame (tilted 45 degrees about x) in the world.
Vec3 hud(double x, double y, double z) {
  const double c = std::cos(std::numbers::pi / 4);
  return {x, (y + z) * c, (z - y) * c};
}
// A 2D text's box: as wide as the renderer measures it, a line of the font's em tall.
Box text_box(const DrawCall& t, const Renderer& r) {
  const double scale = t.args[2];
  return {t.args[0], t.args[1], t.args[0] + r.text_width(t.text) * scale,
          t.args[1] + kFontEm * scale};
}

struct ScoreHud : ::testing::Test {
  void begin(const char* chart) {
    tg.write_chart(std::string(find_song(3)->chart), chart);
    tg.song_length(3, 600);
    tg.start();
    IniciarCancion(*tg.game, *find_song(3));
    tg.frame();
    tg.G().velocidad = 0;  // notes stand where a test puts them
    tg.renderer().set_recording(true);
  }
  std::vector<DrawCall> texts() { return tg.renderer().calls_named("text_2d"); }
  // The last drawing of a text (its shadow is drawn first).
  std::optional<DrawCall> text(const std::string& s) {
    std::optional<DrawCall> found;
    for (const DrawCall& c : texts())
      if (c.text == s) found = c;
    return found;
  }
  Nota* nota() {
    Entity* e = tg.rt().first(kNota);
    return e ? static_cast<Nota*>(e) : nullptr;
  }
  void hit_lane1_at(double y) {
    if (!nota()) tg.rt().create(kNota, 96, 720);
    nota()->y = y;
    tg.frame(TestGame::down(0, 84, 730));
    tg.frame(TestGame::up(0, 84, 730));
  }
  TestGame tg;
};

TEST_F(ScoreHud, ScoreComboAndMultiplierStandAboveTheNeckClearOfTheHud) {
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  for (int i = 0; i < 12; ++i) hit_lane1_at(720);
  tg.frame();
  // Ten Perfect hits at 1x, two at 2x.
  const std::optional<DrawCall> score = text("1,400"), combo = text("COMBO 12"),
                                mult = text("\u00d72");
  ASSERT_TRUE(score && combo && mult);
  const Renderer& r = tg.renderer();
  // What they must stay clear of, as the camera shows it: the progress frame (HUD frame floor to
  // y -650), the pause image, the time label and the hit counter, and the neck, where the notes
  // come from its far end at y -800.
  const double W = 480;
  const Box frame = on_screen({hud(-200, -750, -292), hud(W + 200, -650, -292)});
  const Box pause_image = on_screen({hud(-300, -750, -292), hud(-450, -600, -292)});
  const Entity* tiempo = tg.rt().first(kTiempo);
  const Box time_label = on_screen({hud(tiempo->x, -425, tiempo->depth),
                                    hud(tiempo->x + r.text_width("1:25"), -375, tiempo->depth)});
  const Entity* puntos = tg.rt().first(kPuntos);
  const Box counter =
      on_screen({{puntos->x, puntos->y, double(puntos->depth)},
                 {puntos->x + r.text_width("999"), puntos->y + kFontEm, double(puntos->depth)}});
  const double neck_far_end = project({240, -800, 0}).y;
  for (const std::optional<DrawCall>& t : {score, combo, mult}) {
    SCOPED_TRACE(t->text);
    const Box b = text_box(*t, r);
    EXPECT_GE(b.x1, 0);
    EXPECT_LE(b.x2, W);
    EXPECT_GE(b.y1, frame.y2);
    EXPECT_LE(b.y2, neck_far_end);
    EXPECT_FALSE(b.meets(pause_image));
    EXPECT_FALSE(b.meets(time_label));
    EXPECT_FALSE(b.meets(counter));
    // Readable on a phone: the 480-unit width over a 6-inch phone's 65 mm, an em of 3 mm at least.
    EXPECT_GE(t->args[2] * kFontEm * 65 / W, 3);
  }
  EXPECT_FALSE(text_box(*score, r).meets(text_box(*combo, r)));
  EXPECT_FALSE(text_box(*combo, r).meets(text_box(*mult, r)));
}

TEST_F(ScoreHud, ALanesJudgementShowsUnderItsButtonForAMoment) {
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  // 60 units before the line at 600 units a second: 100 ms early, Good.
  if (!nota()) tg.rt().create(kNota, 96, 720);
  nota()->y = 660;
  tg.frame(TestGame::down(0, 84, 730));
  const std::optional<DrawCall> grade = text(score_texts::kGood);
  ASSERT_TRUE(grade);
  const Box g = text_box(*grade, tg.renderer());
  const std::optional<DrawCall> timing = text(score_texts::kEarly);
  ASSERT_TRUE(timing);
  const Box t = text_box(*timing, tg.renderer());
  // Under lane 1's button as the camera shows it, inside the screen.
  const Box button = on_screen({{96 - 45, 720 - 36, 16}, {96 + 45, 720 + 36, 16}});
  for (const Box& b : {g, t}) {
    EXPECT_GE(b.y1, button.y2);
    EXPECT_LE(b.y2, 800);
    EXPECT_NEAR((b.x1 + b.x2) / 2, (button.x1 + button.x2) / 2, 12);
  }
  EXPECT_GE(t.y1, g.y2 - 5);
  EXPECT_EQ(grade->colour, score_texts::grade_look(Grade::kGood).colour);
  // Shown for the frame of the hit and kShowFrames after it, fading at the end.
  std::vector<double> alpha;
  for (int f = 0; f < hud::kShowFrames + 3; ++f) {
    tg.frame();
    const std::optional<DrawCall> d = text(score_texts::kGood);
    alpha.push_back(d ? d->alpha : 0);
  }
  EXPECT_EQ(alpha[0], 1);
  EXPECT_LT(alpha[hud::kShowFrames - 1], 1);
  EXPECT_GT(alpha[hud::kShowFrames - 1], 0);
  EXPECT_EQ(alpha[hud::kShowFrames], 0);
  EXPECT_TRUE(std::is_sorted(alpha.rbegin(), alpha.rend()));

  // On time: Perfect, with no EARLY or LATE; let pass: MISS.
  hit_lane1_at(720);
  tg.frame();
  EXPECT_TRUE(text(score_texts::kPerfect));
  EXPECT_FALSE(text(score_texts::kEarly));
  EXPECT_FALSE(text(score_texts::kLate));
  tg.rt().create(kNota, 96, 800);
  tg.frame();
  EXPECT_TRUE(text(score_texts::kMiss));
  EXPECT_FALSE(text(score_texts::kPerfect));
}

TEST_F(ScoreHud, InSpanishTheScoreIsGroupedWithPointsAndTheTextsAreTheTables) {
  tg.make();
  tg.game->texts.set_language(Language::kSpanish);
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  for (int i = 0; i < 12; ++i) hit_lane1_at(720);
  tg.frame();
  EXPECT_TRUE(text("1.400"));
  EXPECT_TRUE(text("COMBO 12"));
  tg.frame(TestGame::up(0, 84, 730));
  tg.rt().create(kNota, 96, 660);  // 100 ms early: Good
  tg.frame(TestGame::down(0, 84, 730));
  EXPECT_TRUE(text("BIEN"));
  EXPECT_TRUE(text("ANTES"));
}

TEST_F(ScoreHud, WithTheLeftyFlipALanesJudgementFollowsItsButton) {
  tg.make();
  tg.game->settings.lefty = true;  // as settings.ini's [play] lefty=1 reads
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  ASSERT_TRUE(tg.game->view.lefty);
  nota()->y = 720;
  tg.frame(TestGame::down(0, 480 - 84, 730));  // lane 1's button, on the right
  ASSERT_EQ(tg.G().ContadorAciertos, 1);
  const std::optional<DrawCall> grade = text(score_texts::kPerfect);
  ASSERT_TRUE(grade);
  const Box g = text_box(*grade, tg.renderer());
  // Lane 1 stands on the right: its button's place mirrored across the neck.
  const Box button = on_screen({{480 - 96 - 45, 720 - 36, 16}, {480 - 96 + 45, 720 + 36, 16}});
  EXPECT_NEAR((g.x1 + g.x2) / 2, (button.x1 + button.x2) / 2, 12);
  EXPECT_GE(g.y1, button.y2);
}

}  // namespace
}  // namespace tf
