// Hit judgement of the lane buttons: the state table, the window's last 20 units, stacked notes,
// the tutorial halt, effect counters and hit rings.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/sounds.hpp"
#include "gameplay/lane_buttons.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "songs/song_start.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::TestGame;

// Screen-space centres of the buttons' shapes, where a tap lands on each.
constexpr double kTapY = 730;
constexpr double kTapX[] = {84, 240, 396};

struct Judge : ::testing::Test {
  // Starts a song whose chart is given; with still = true the notes do not move by themselves
  // (velocidad 0 after the layout), so tests place them by hand.
  void begin(const std::string& chart, int song = 3, bool still = true) {
    tg = std::make_unique<TestGame>(GameOptions{}, std::vector<int64_t>{}, "judge");
    tg->enable_trace();
    tg->write_chart(std::string(find_song(song)->chart), chart);
    tg->song_length(song, 600);
    tg->start();
    IniciarCancion(*tg->game, *find_song(song));
    tg->frame();
    if (still) tg->G().velocidad = 0;
  }
  Nota* nota(size_t i = 0) {
    std::vector<Nota*> v;
    tg->rt().for_each(kNota, [&](Entity& e) { v.push_back(static_cast<Nota*>(&e)); });
    return i < v.size() ? v[i] : nullptr;
  }
  void press_lane(int lane, int pointer = 0) {
    tg->frame(TestGame::down(pointer, kTapX[lane - 1], kTapY));
  }
  double guitar_gain() {
    const auto* i = tg->audio().find(find_song(3)->guitarras);
    return i ? i->gain : -1;
  }
  std::unique_ptr<TestGame> tg;
};

enum class State { kApproaching, kInWindow, kMissed, kHit };

State state_of(Nota* n) {
  if (!n) return State::kHit;
  if (n->activo == 0 && n->entro == 1 && n->salio == 1 && n->acierto == 0) return State::kMissed;
  if (n->activo == 1 && n->entro == 1 && n->salio == 0 && n->acierto == 0) return State::kInWindow;
  if (n->activo == 1 && n->entro == 0 && n->salio == 0 && n->acierto == 1)
    return State::kApproaching;
  ADD_FAILURE() << "fields match no state";
  return State::kApproaching;
}

struct TableCase {
  const char* name;
  std::vector<double> before;  // frames without a press, the note placed at each y
  double y;                    // where the note stands in the judged frame
  bool press;
  State to;
  bool shake;
};

TEST_F(Judge, StateTable) {
  // The window holds while the note's centre is between 643 and 787; it overlaps the button up
  // to 807, so 787..807 is the last 20 units. A note found past the window untapped is missed,
  // whether a frame found it in the window before or not, and whether it still overlaps the button
  // or one frame's motion carried it beyond.
  const TableCase cases[] = {
      {"approaching, window, press -> hit", {}, 700, true, State::kHit, false},
      {"approaching, window, no press -> in window", {}, 700, false, State::kInWindow, false},
      {"approaching, past the window, press -> missed and shake",
       {},
       800,
       true,
       State::kMissed,
       true},
      {"approaching, past the window, no press -> missed", {}, 800, false, State::kMissed, false},
      {"approaching, beyond the button, no press -> missed", {}, 825, false, State::kMissed, false},
      {"in window, window, press -> hit", {660}, 700, true, State::kHit, false},
      {"in window, window, no press -> in window", {660}, 700, false, State::kInWindow, false},
      {"in window, no window, no press -> missed", {700}, 800, false, State::kMissed, false},
      {"in window, no window, press -> missed and shake", {700}, 800, true, State::kMissed, true},
      {"in window, beyond the button in one step -> missed",
       {786},
       810,
       false,
       State::kMissed,
       false},
      // The window test sees any note in place, judged or not: no shake here.
      {"missed, window, press -> missed", {700, 800}, 700, true, State::kMissed, false},
      {"missed, no window, no press -> missed", {700, 800}, 805, false, State::kMissed, false},
      {"not overlapping yet, press -> no shake", {}, 630, true, State::kApproaching, false},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    begin("bpm 120\nfirst_beat 100\n1 100\n");
    for (double y : c.before) {
      nota()->y = y;
      tg->frame();
    }
    tg->G().shake = 0;
    // Audible, as after an earlier hit: the miss itself must silence it.
    tg->audio().set_gain(find_song(3)->guitarras, 1);
    const bool missed_before = state_of(nota()) == State::kMissed;
    if (nota()) nota()->y = c.y;
    if (c.press) {
      press_lane(1);
    } else {
      tg->frame();
    }
    EXPECT_EQ(state_of(nota()), c.to);
    EXPECT_EQ(tg->G().ContadorAciertos, c.to == State::kHit ? 1 : 0);
    EXPECT_EQ(tg->G().shake == 1 || tg->trace_with({"\"shake\""}).size() > 0, c.shake);
    EXPECT_EQ(guitar_gain(), c.to == State::kMissed && !missed_before ? 0 : 1);
  }
}

TEST_F(Judge, HitRaisesCountersUnmutesAndStartsTheEffect) {
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  nota()->y = 720;
  press_lane(1);
  GameGlobals& g = tg->G();
  EXPECT_EQ(g.ContadorAciertos, 1);
  EXPECT_DOUBLE_EQ(g.AvanceAcierto, -192 + 870.0 / 174);
  EXPECT_DOUBLE_EQ(g.Avance, -192 + 870.0 / 174);
  EXPECT_EQ(guitar_gain(), 1);
  EXPECT_EQ(g.efecto, 1);
  EXPECT_GE(g.hue, 1);
  EXPECT_LT(g.hue, 255);
  EXPECT_EQ(tg->trace_with({"\"hit\"", "\"lane\":1", "\"note\":\"Nota\""}).size(), 1u);
}

TEST_F(Judge, HitsAreGradedByTheirOffsetFromTheArrivalAtThePressesOwnTime) {
  // Song 3 moves 600 units a second (0.6 a millisecond), its window reaches 120 ms either side of
  // the line: Perfect within 40 ms, Great within 80. The note stands where it is at the frame's
  // start; a press made before that start came earlier by its age.
  struct Case {
    double y;       // the note at the frame's start
    double age_ms;  // how long before the frame's start the press was made
    bool key;       // by the lane's key, else a touch
    double offset_ms;
    const char* grade;
  };
  const Case cases[] = {
      {720, 0, false, 0, "Perfect"},    {720, 30, false, -30, "Perfect"},
      {743.4, 0, false, 39, "Perfect"}, {750, 0, false, 50, "Great"},
      {750, 20, false, 30, "Perfect"},  {660, 0, false, -100, "Good"},
      {672, 10, false, -90, "Good"},    {738, 45, true, -15, "Perfect"},
      {696, 25, true, -65, "Great"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + " " + std::to_string(c.age_ms) + (c.key ? " key" : ""));
    begin("bpm 120\nfirst_beat 100\n1 100\n");
    nota()->y = c.y;
    InputFrame in;
    if (c.key) {
      in.buttons.push_back({ButtonEvent::Device::kKey, true, "F", c.age_ms * 1000});
    } else {
      in.pointers.push_back({PointerEvent::Kind::kDown, 0, kTapX[0], kTapY, c.age_ms * 1000});
    }
    tg->frame(in);
    ASSERT_EQ(tg->G().ContadorAciertos, 1);
    const PlayRecord& p = tg->game->play;
    ASSERT_EQ(p.offsets_ms.size(), 1u);
    EXPECT_NEAR(p.offsets_ms[0], c.offset_ms, 1e-6);
    const auto hit = tg->trace_with({"\"event\":\"hit\""});
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_NE(hit[0].find("\"grade\":\"" + std::string(c.grade) + "\""), std::string::npos)
        << hit[0];
    EXPECT_NE(hit[0].find("\"offset_ms\":"), std::string::npos);
    // The lane shows the grade under its button.
    EXPECT_EQ(grade_row(p.lane_feedback[0].grade).name, std::string(c.grade));
    EXPECT_FALSE(p.lane_feedback[0].missed);
  }
}

TEST_F(Judge, EveryHitTakesAUniformlyRandomHueFromOneTo255) {
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  double lo = 1000, hi = -1000, sum = 0;
  const int hits = 2000;
  for (int i = 0; i < hits; ++i) {
    if (!nota()) tg->rt().create(kNota, 96, 720);
    nota()->y = 720;
    press_lane(1);
    const double hue = tg->G().hue;  // the background's step came before the hit
    tg->frame(TestGame::up(0, kTapX[0], kTapY));
    lo = std::min(lo, hue);
    hi = std::max(hi, hue);
    sum += hue;
  }
  EXPECT_EQ(tg->G().ContadorAciertos, hits);
  EXPECT_GE(lo, 1);
  EXPECT_LT(lo, 1.5);
  EXPECT_LE(hi, 255);
  EXPECT_GT(hi, 254.5);
  EXPECT_NEAR(sum / hits, 128, 4);
}

TEST_F(Judge, PressInTheLastTwentyUnitsShakesAndMissesTheNote) {
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  nota()->y = 780;  // in the window
  tg->frame();
  nota()->y = 795;  // last 20 units of the passage
  press_lane(1);
  EXPECT_EQ(tg->G().ContadorAciertos, 0);
  EXPECT_EQ(tg->G().shake, 1);
  EXPECT_EQ(state_of(nota()), State::kMissed);
  EXPECT_EQ(tg->trace_with({"\"miss\""}).size(), 1u);
}

TEST_F(Judge, OneTapHitsStackedNotesEachCounted) {
  // Two notes at one (lane, t), and song 7's triples: one tap scores every copy.
  for (int copies : {2, 3}) {
    std::string chart = "bpm 120\nfirst_beat 100\n";
    for (int i = 0; i < copies; ++i) chart += "2 100\n";
    begin(chart, 7);
    tg->rt().for_each(kNota2, [](Entity& e) { e.y = 720; });
    press_lane(2);
    EXPECT_EQ(tg->G().ContadorAciertos, copies);
    EXPECT_EQ(tg->rt().count(kNota2), 0u);
    EXPECT_DOUBLE_EQ(tg->G().Avance, -192 + copies * 870.0 / 384);
  }
}

TEST_F(Judge, TheLowerOfAClosePairLeavesTheWindowWhateverTheUpperOne) {
  // The upper note inside the window keeps the lower one from nothing: it is missed as it leaves,
  // and a press then hits only the upper one.
  for (const bool press : {false, true}) {
    SCOPED_TRACE(press ? "press" : "no press");
    begin("bpm 120\nfirst_beat 100\n1 100\n1 110\n");
    Nota* lower = nota(0);
    Nota* upper = nota(1);
    lower->y = 780;
    upper->y = 660;
    tg->frame();
    tg->audio().set_gain(find_song(3)->guitarras, 1);
    lower->y = 800;  // the last 20 units, the upper note in the window
    if (press) {
      press_lane(1);
    } else {
      tg->frame();
    }
    EXPECT_EQ(lower->activo, 0);
    EXPECT_EQ(lower->salio, 1);
    EXPECT_EQ(tg->trace_with({"\"miss\""}).size(), 1u);
    EXPECT_EQ(tg->G().ContadorAciertos, press ? 1 : 0);
    EXPECT_EQ(tg->rt().count(kNota), press ? 1u : 2u);
    // The frame's miss came first: a press that hit the upper note leaves the lead audible.
    EXPECT_EQ(guitar_gain(), press ? 1 : 0);
    EXPECT_EQ(tg->game->play.score.misses, 1);
  }
}

TEST_F(Judge, TouchesOnTwoButtonsJudgeBothLanesAndPointersAboveThreeAreIgnored) {
  begin("bpm 120\nfirst_beat 100\n1 100\n3 100\n");
  tg->rt().for_each(kNota, [](Entity& e) { e.y = 720; });
  tg->rt().for_each(kNota3, [](Entity& e) { e.y = 720; });
  InputFrame in;
  in.pointers.push_back({PointerEvent::Kind::kDown, 4, kTapX[0], kTapY});  // never looked at
  in.pointers.push_back({PointerEvent::Kind::kDown, 3, kTapX[2], kTapY});
  tg->frame(in);
  EXPECT_EQ(tg->rt().count(kNota), 1u);
  EXPECT_EQ(tg->rt().count(kNota3), 0u);
  InputFrame both;
  both.pointers.push_back({PointerEvent::Kind::kDown, 1, kTapX[0], kTapY});
  tg->frame(both);
  EXPECT_EQ(tg->G().ContadorAciertos, 2);
}

TEST_F(Judge, PressedLookFollowsPressAndReleaseOverTheButton) {
  begin("bpm 120\nfirst_beat 100\n2 100\n");
  auto* b = static_cast<Cilindro2*>(tg->rt().first(kCilindro2));
  press_lane(2, 1);
  EXPECT_EQ(b->presionado, 1);
  tg->frame(TestGame::up(1, 240, 300));  // released away from it
  EXPECT_EQ(b->presionado, 1);
  tg->frame(TestGame::up(2, kTapX[1], kTapY));
  EXPECT_EQ(b->presionado, 0);
}

TEST_F(Judge, TutorialHaltHoldsEveryOverlappingFrameAndTheTapResumes) {
  begin("bpm 90\nfirst_beat 55\n1 155\n2 155\n1 55 tutorial\n", 100, false);
  const SongRow& row = *find_song(100);
  Entity* tut = tg->rt().first(kNotaTutorial);
  ASSERT_TRUE(tut && tut->visible);
  EXPECT_FALSE(tg->rt().first(kMascara)->visible);
  int frames = 0;
  while (tg->G().pause == 0 && frames++ < 400) tg->frame();
  ASSERT_EQ(tg->G().pause, 1);
  const double rest_y = tut->y;
  EXPECT_TRUE(tg->rt().first(kMascara)->visible);
  for (int i = 0; i < 30; ++i) {
    tg->frame();
    EXPECT_EQ(tg->G().pause, 1);
    EXPECT_EQ(tut->y, rest_y);
    EXPECT_TRUE(tg->audio().find(row.pista)->paused);
    EXPECT_TRUE(tg->audio().find(row.guitarras)->paused);
  }
  // Paused recordings count as sounding: the play goes on.
  EXPECT_EQ(tg->rt().screen().name, "room3");
  const size_t pauses = tg->trace_with({"audio.pause", sound_name(row.pista)}).size();
  EXPECT_GE(pauses, 31u);
  press_lane(1);
  EXPECT_EQ(tg->G().pause, 0);
  EXPECT_EQ(tg->G().ContadorAciertos, 1);
  EXPECT_FALSE(tg->audio().find(row.pista)->paused);
  EXPECT_EQ(tg->audio().find(row.guitarras)->gain, 1);
  // The tap that ends the halt is a hit like any other: it does not shake.
  EXPECT_EQ(tg->G().shake, 0);
  EXPECT_TRUE(tg->trace_with({"\"shake\""}).empty());
  const double y = nota()->y;
  tg->frame();
  EXPECT_GT(nota()->y, y);
}

TEST_F(Judge, HitRingsGrowForFiveFramesAndTheSlabRingToo) {
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  tg->renderer().set_recording(true);
  nota()->y = 720;
  press_lane(1);
  std::vector<double> ring_half_x, slab_ring;
  for (int f = 0; f < 6; ++f) {
    for (const auto& c : tg->renderer().calls_named("cylinder")) {
      if (c.args[6] != kNoTexture) continue;
      const double half = (c.args[3] - c.args[0]) / 2;
      if (c.args[2] == 0 && c.args[5] == 0.8) ring_half_x.push_back(half);  // the button's ring
      if (c.args[2] == -15 && c.args[5] == -1) slab_ring.push_back(half);   // the slab's ring
    }
    tg->frame();
  }
  EXPECT_EQ(ring_half_x, (std::vector<double>{48, 51, 54, 57, 60}));
  EXPECT_EQ(slab_ring, (std::vector<double>{50, 55, 60, 65, 70}));
}

TEST_F(Judge, InAStreamOfHitsEachRingStartsAnewAndNeverGrowsPastItsSize) {
  // A lane-1 hit every fifth frame raises the flag again in the very frame it falls, and one
  // every fourth while it is still up: the rings keep their five sizes, over the buttons never.
  for (const int every : {5, 4}) {
    SCOPED_TRACE(every);
    begin("bpm 120\nfirst_beat 100\n1 100\n");
    tg->renderer().set_recording(true);
    std::vector<double> ring, slab;
    for (int f = 0; f < 6 * every; ++f) {
      if (f % every == 0) {
        if (!nota()) tg->rt().create(kNota, 96, 720);
        nota()->y = 720;
        press_lane(1);
      } else {
        tg->frame(f % every == 1 ? TestGame::up(0, kTapX[0], kTapY) : InputFrame{});
      }
      for (const auto& c : tg->renderer().calls_named("cylinder")) {
        if (c.args[6] != kNoTexture) continue;
        if (c.args[2] == 0 && c.args[5] == 0.8) ring.push_back((c.args[3] - c.args[0]) / 2);
        if (c.args[2] == -15 && c.args[5] == -1) slab.push_back((c.args[3] - c.args[0]) / 2);
      }
    }
    ASSERT_GE(ring.size(), 15u);
    EXPECT_EQ(*std::max_element(ring.begin(), ring.end()), 60);
    EXPECT_EQ(*std::max_element(slab.begin(), slab.end()), 70);
    // Every frame of a five-frame stream draws a ring, each hit's from its first size.
    if (every == 5) {
      for (size_t i = 0; i < ring.size(); ++i) EXPECT_EQ(ring[i], 48 + 3 * (i % 5)) << i;
    }
  }
}

TEST_F(Judge, CilindroAndTableroCountTheSharedEffectEachWithItsOwnCounter) {
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  tg->rt().add_screen({"board_test", 30, {{kCilindro, 96, 720}, {kTablero, 96, 720}}, nullptr});
  tg->rt().goto_screen("board_test");
  tg->frame();
  auto* c = static_cast<LaneJudge*>(tg->rt().first(kCilindro));
  auto* t = static_cast<LaneJudge*>(tg->rt().first(kTablero));
  tg->G().efecto = 1;
  tg->frames(5);
  EXPECT_EQ(tg->G().efecto, 0);
  EXPECT_EQ(c->conteo, 0);
  EXPECT_EQ(t->conteo, 4);  // Cilindro cleared the flag before the board's fifth step
  tg->G().efecto = 1;
  tg->frame();  // the board ends the next effect after one step
  EXPECT_EQ(tg->G().efecto, 0);
  EXPECT_EQ(t->conteo, 0);
  EXPECT_EQ(c->conteo, 1);
}

TEST_F(Judge, TableroJudgesLaneOneNotesWithoutShake) {
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  tg->rt().add_screen({"board_test", 30, {{kCamara, 240, 950}, {kTablero, 240, 500}}, nullptr});
  tg->rt().goto_screen("board_test");
  tg->frame();
  tg->rt().create(kNota, 96, 500);
  tg->frame(TestGame::down(0, 240, 500));
  EXPECT_EQ(tg->rt().count(kNota), 0u);
  EXPECT_EQ(tg->G().ContadorAciertos, 1);
  EXPECT_EQ(tg->G().efecto, 1);
  tg->G().shake = 0;
  tg->frame(TestGame::down(0, 240, 500));  // empty press on the board
  EXPECT_EQ(tg->G().shake, 0);
}

TEST_F(Judge, TableroMissesWhatLeavesItsOwnWindowAndHitsOnlyWhatIsInIt) {
  // On a screen of its own (no lane-1 button), the board judges by its own window: the lower of
  // two notes in its last 20 units is missed, and a press hits only the upper one, in the window.
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  tg->rt().add_screen({"board_test", 30, {{kCamara, 240, 950}, {kTablero, 240, 500}}, nullptr});
  tg->rt().goto_screen("board_test");
  tg->frame();
  Entity* lower = tg->rt().create(kNota, 96, 700);
  tg->rt().create(kNota, 96, 600);
  tg->frame();
  // The board spans y 260 to 740: its window ends where a note's far edge reaches 720.
  lower->y = 735;
  tg->frame(TestGame::down(0, 240, 500));
  EXPECT_EQ(static_cast<Nota*>(lower)->activo, 0);
  EXPECT_EQ(tg->rt().count(kNota), 1u);  // the upper one hit and gone
  EXPECT_EQ(tg->G().ContadorAciertos, 1);
  EXPECT_EQ(tg->game->play.score.misses, 1);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST_F(Judge, BackKeyDuringTheHaltLeavesForTheTitleAndMarksTheTutorialPlayed) {
  begin("bpm 90\nfirst_beat 55\n1 155\n1 55 tutorial\n", 100, false);
  while (tg->G().pause == 0) tg->frame();
  tg->frame(TestGame::back_key());
  EXPECT_EQ(tg->rt().screen().name, "room0");
  const auto stored = tg->platform->file_ini().peek("Canciones.ini");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].section, "tutorial");
  EXPECT_EQ(stored[0].value, 1);
  EXPECT_TRUE(tg->audio().instances().empty());
}

}  // namespace
}  // namespace tf
