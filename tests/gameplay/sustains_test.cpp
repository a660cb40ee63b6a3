// Sustains in play: the tail drawn behind its disc at every speed, held by a touch kept on the
// button, a key or a pad button, counted beat by beat while held, the lead cut by a release
// before the end, tails that never block another lane, chords of sustains, a missed head's tail,
// and the bot, which holds every sustain to its end.
#include "gameplay/sustains.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/controls.hpp"
#include "core/report.hpp"
#include "core/score.hpp"
#include "gameplay/lane_buttons.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "screens/score_results.hpp"
#include "songs/imported_start.hpp"
#include "tests/e2e/json_reader.hpp"
#include "tests/songs/song_fixtures.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::TestGame;

constexpr double kTapY = 730;
constexpr double kTapX[] = {84, 240, 396};
constexpr int kNoteType[] = {kNota, kNota2, kNota3};
constexpr const char* kKeyOf[] = {"F", "G", "H"};
constexpr const char* kArrowOf[] = {"Left", "Down", "Right"};
constexpr const char* kPadOf[] = {"x", "a", "b"};

enum class By { kTouch, kKey, kPad };

// 120 beats a minute, 192 ticks a beat: a beat is half a second, so at 24 units a frame (expert)
// a beat of tail is 360 units. A headless frame lasts a whole number of microseconds, a little
// under a thirtieth of a second: what moves a frame falls short of 24 units by a hair, hence
// kNear.
constexpr double kBeatUnits = 360;
constexpr double kNear = 1e-4;

struct Sustains : ::testing::Test {
  // A song folder with this notes.chart, started at a difficulty on the first frame; the notes
  // then stand still (velocidad 0) until a test places them and lets them move.
  void begin(const std::string& expert, Difficulty d = Difficulty::kExpert,
             const std::string& easy = "", const std::string& settings = "") {
    clean();
    root = test::temp_dir("sustains");
    const fs::path f = root / "song";
    fs::create_directories(f);
    std::string chart = "[Song]\n{\n  Resolution = 192\n}\n[ExpertSingle]\n{\n" + expert + "}\n";
    if (!easy.empty()) chart += "[EasySingle]\n{\n" + easy + "}\n";
    test::write_text(f / "notes.chart", chart);
    test::write_text(f / "song.ini", "[song]\nname = Held\n");
    test::write_stand_in_ogg(f / "song.ogg", 60);
    test::write_stand_in_ogg(f / "guitar.ogg", 60);
    tg = std::make_unique<TestGame>(GameOptions{}, std::vector<int64_t>{}, "sustains");
    if (!settings.empty()) test::write_text(tg->save / "settings.ini", settings);
    tg->enable_trace();
    tg->make();
    tg->game->songs.scan({root});
    Game& g = *tg->game;
    g.before_first_frame = [&g, d] {
      std::string why;
      ASSERT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], d, &why)) << why;
    };
    tg->start();
    tg->frame();
    speed = tg->G().velocidad;
    tg->G().velocidad = 0;
  }
  ~Sustains() override { clean(); }
  void clean() {
    tg.reset();
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
  NoteBase* note(int lane) { return static_cast<NoteBase*>(tg->rt().first(kNoteType[lane - 1])); }
  Cola* tail(int lane) {
    Cola* c = nullptr;
    tg->rt().for_each(kCola, [&](Entity& e) {
      if (static_cast<Cola&>(e).lane == lane) c = static_cast<Cola*>(&e);
    });
    return c;
  }
  // The lane's next note (the nearest the buttons) stands at y, and from now on all notes move at
  // the song's speed.
  void place(int lane, double y) {
    Entity* next = nullptr;
    tg->rt().for_each(kNoteType[lane - 1], [&](Entity& e) {
      if (!next || e.y > next->y) next = &e;
    });
    ASSERT_NE(next, nullptr);
    next->y = y;
    tg->G().velocidad = speed;
  }
  static InputFrame press(By by, int lane, bool down, int pointer = 0) {
    InputFrame in;
    if (by == By::kTouch) {
      in.pointers.push_back({down ? PointerEvent::Kind::kDown : PointerEvent::Kind::kUp, pointer,
                             kTapX[lane - 1], kTapY});
    } else {
      in.buttons.push_back({by == By::kKey ? ButtonEvent::Device::kKey : ButtonEvent::Device::kPad,
                            down, by == By::kKey ? kKeyOf[lane - 1] : kPadOf[lane - 1]});
    }
    return in;
  }
  double lead_gain() {
    const auto* s = tg->audio().find(*tg->G().Guitarras);
    return s ? s->gain : -1;
  }
  std::vector<std::string> ends() { return tg->trace_with({"\"event\":\"sustain\""}); }
  const SustainTally& tally() { return tg->game->play.sustain; }

  fs::path root;
  std::unique_ptr<TestGame> tg;
  double speed = 0;
};

const By kEveryWay[] = {By::kTouch, By::kKey, By::kPad};
const char* name(By by) {
  return by == By::kTouch ? "touch" : by == By::kKey ? "key" : "pad button";
}

TEST_F(Sustains, HeldToTheEndEveryBeatCountsAndTheLeadSounds) {
  for (By by : kEveryWay) {
    SCOPED_TRACE(name(by));
    begin("  768 = N 2 384\n");  // two beats held: 720 units of tail
    ASSERT_NE(note(2), nullptr);
    EXPECT_DOUBLE_EQ(note(2)->cola, 2 * kBeatUnits);
    place(2, 696);  // 24 units before the line: one frame's motion brings it there
    tg->frame(press(by, 2, true));
    ASSERT_EQ(tg->G().ContadorAciertos, 1);
    ASSERT_NE(tail(2), nullptr);
    EXPECT_TRUE(tail(2)->held);
    EXPECT_EQ(lead_gain(), 1);
    // Ten frames on, 240 units of tail have passed the line: two thirds of a beat.
    tg->frames(10);
    EXPECT_NEAR(tally().beats_held, 240 / kBeatUnits, kNear);
    tg->frames(19);
    ASSERT_NE(tail(2), nullptr) << "a frame of tail is left";
    tg->frames(2);
    EXPECT_EQ(tail(2), nullptr);
    EXPECT_NEAR(tally().beats_held, 2, 1e-9);
    // The score's points for the two beats, at 1x, on top of the head's.
    const ScoreSheet& score = tg->game->play.score;
    EXPECT_EQ(score.sustain_points, 2 * kSustainPointsPerBeat);
    EXPECT_EQ(score.score, score.base_points + 2 * kSustainPointsPerBeat);
    EXPECT_EQ(tally().heads_hit, 1);
    EXPECT_EQ(tally().held_to_end, 1);
    EXPECT_EQ(lead_gain(), 1);
    ASSERT_EQ(ends().size(), 1u);
    EXPECT_NE(ends()[0].find("\"to_the_end\":true"), std::string::npos) << ends()[0];
    tg->frame(press(by, 2, false));
  }
}

TEST_F(Sustains, ALetGoBeforeTheEndEndsTheSustainAndSilencesTheLeadUntilTheNextHit) {
  for (By by : kEveryWay) {
    SCOPED_TRACE(name(by));
    begin("  768 = N 2 384\n  1536 = N 2 0\n");
    place(2, 696);
    tg->frame(press(by, 2, true));
    tg->frames(9);
    tg->frame(press(by, 2, false));  // the tenth frame: 240 units passed, 480 to go
    EXPECT_EQ(lead_gain(), 0);
    ASSERT_EQ(ends().size(), 1u);
    EXPECT_NE(ends()[0].find("\"to_the_end\":false"), std::string::npos) << ends()[0];
    EXPECT_NEAR(tally().beats_held, 240 / kBeatUnits, kNear);
    ASSERT_NE(tail(2), nullptr);
    EXPECT_FALSE(tail(2)->held);
    ASSERT_NE(tail(2), nullptr);
    EXPECT_NEAR(tail(2)->largo, 480, 0.01);
    const ScoreSheet& score = tg->game->play.score;
    EXPECT_EQ(score.sustain_points, 16);  // two thirds of a beat: 16.67 points
    // Held again, it counts no more: the rest passes the line and leaves the neck.
    tg->frame(press(by, 2, true));
    tg->frames(30);
    EXPECT_EQ(tail(2), nullptr);
    EXPECT_NEAR(tally().beats_held, 240 / kBeatUnits, kNear);
    EXPECT_EQ(score.sustain_points, 16);
    EXPECT_EQ(tally().held_to_end, 0);
    // The next hit brings the lead back.
    tg->frame(press(by, 2, false));
    place(2, 696);
    tg->frame(press(by, 2, true));
    EXPECT_EQ(tg->G().ContadorAciertos, 2);
    EXPECT_EQ(lead_gain(), 1);
  }
}

TEST_F(Sustains, TheStarsCountTheSustainsAHitHeadLeftUnheldEarnsNoMore) {
  // One note held sixteen beats: 100 points for the head and 1600 for the beats at 4x at most.
  // Its head hit and let go in the next frame earns 100 of 1700 and a frame of tail (a fifteenth
  // of a beat: 1 point): no star, on the results screen and in the report alike.
  begin("  768 = N 2 3072\n");
  place(2, 696);
  tg->frame(press(By::kTouch, 2, true));
  tg->frame(press(By::kTouch, 2, false));
  const ScoreSheet& score = tg->game->play.score;
  ASSERT_EQ(score.sustain_points, 1);
  ASSERT_EQ(score.score, score.base_points + 1);
  const auto* results = static_cast<Puntuacion*>(tg->rt().create(kPuntuacion, 240, 100));
  EXPECT_EQ(results->stars, 0);
  bool ok = false;
  const test::JsonValue report = test::parse_json(make_report(*tg->game), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(report["play"]["stars"].num, 0);
  EXPECT_EQ(report["sustains"]["points"].num, 1);
}

TEST_F(Sustains, ALetGoWithinTheWindowsReachOfTheEndHoldsToTheEnd) {
  // Frames after the hit at which the finger lifts, and whether that held to the end: the tail's
  // last 67 units (under three frames) may go unheld.
  const struct {
    int frames;
    bool to_the_end;
  } cases[] = {{27, false}, {28, true}, {29, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    begin("  768 = N 2 384\n");
    place(2, 696);
    tg->frame(press(By::kTouch, 2, true));
    tg->frames(c.frames - 1);
    tg->frame(press(By::kTouch, 2, false));
    EXPECT_EQ(tally().held_to_end, c.to_the_end ? 1 : 0);
    EXPECT_EQ(lead_gain(), c.to_the_end ? 1 : 0);
    EXPECT_NEAR(tally().beats_held, c.to_the_end ? 2 : c.frames * 24 / kBeatUnits, kNear);
  }
}

TEST_F(Sustains, AFingerSlidingOffTheButtonLetsGo) {
  begin("  768 = N 2 384\n");
  place(2, 696);
  tg->frame(press(By::kTouch, 2, true));
  tg->frames(3);
  ASSERT_NE(tail(2), nullptr);
  EXPECT_TRUE(tail(2)->held);
  InputFrame slide;
  slide.pointers.push_back({PointerEvent::Kind::kMove, 0, kTapX[2], kTapY});
  tg->frame(slide);
  ASSERT_NE(tail(2), nullptr);
  EXPECT_FALSE(tail(2)->held);
  EXPECT_EQ(lead_gain(), 0);
}

TEST_F(Sustains, EachKeyOfALaneHoldsItAndAFocusLossLetsThemGo) {
  begin("  768 = N 2 384\n");
  place(2, 696);
  tg->frame(press(By::kKey, 2, true));
  InputFrame arrow;
  arrow.buttons.push_back({ButtonEvent::Device::kKey, true, kArrowOf[1]});
  tg->frame(arrow);
  tg->frame(press(By::kKey, 2, false));  // the arrow still holds the lane
  ASSERT_NE(tail(2), nullptr);
  EXPECT_TRUE(tail(2)->held);
  arrow.buttons[0].down = false;
  tg->frame(arrow);
  ASSERT_NE(tail(2), nullptr);
  EXPECT_FALSE(tail(2)->held);

  begin("  768 = N 2 384\n");
  place(2, 696);
  tg->frame(press(By::kKey, 2, true));
  InputFrame lost;
  lost.focus_lost = true;
  tg->frame(lost);                         // the play pauses; the key no longer counts as held
  tg->frame(TestGame::down(0, 240, 400));  // a touch anywhere goes on after the count-in
  tg->frames(200);
  EXPECT_EQ(tally().held_to_end, 0);
  ASSERT_EQ(ends().size(), 1u);
}

TEST_F(Sustains, WhileThePlayStandsStillSoDoesAHeldSustain) {
  begin("  768 = N 2 384\n");
  place(2, 696);
  tg->frame(press(By::kTouch, 2, true));
  tg->frames(2);
  ASSERT_NE(tail(2), nullptr);
  const double at = tail(2)->y;
  tg->G().pause = 1;
  tg->frame(press(By::kTouch, 2, false));
  tg->frames(5);
  ASSERT_NE(tail(2), nullptr);
  EXPECT_TRUE(tail(2)->held);
  ASSERT_NE(tail(2), nullptr);
  EXPECT_EQ(tail(2)->y, at);
  tg->frame(press(By::kTouch, 2, true));
  tg->G().pause = 0;
  tg->frames(40);
  EXPECT_EQ(tally().held_to_end, 1);
}

TEST_F(Sustains, AChordOfSustainsHoldsEachLaneOnItsOwnAndTailsBlockNoOtherLane) {
  // Frets 0 and 4 held two beats (lanes 1 and 3); a tap on fret 2 (lane 2) half way through.
  begin("  768 = N 0 384\n  768 = N 4 384\n  960 = N 2 0\n");
  ASSERT_NE(note(1), nullptr);
  ASSERT_NE(note(3), nullptr);
  place(1, 696);
  place(3, 696);
  InputFrame chord = press(By::kTouch, 1, true, 0);
  chord.pointers.push_back({PointerEvent::Kind::kDown, 1, kTapX[2], kTapY});
  tg->frame(chord);
  EXPECT_EQ(tg->G().ContadorAciertos, 2);
  tg->frames(5);
  tg->frame(press(By::kTouch, 1, false, 0));  // lane 1 lets go; lane 3 holds on
  ASSERT_NE(tail(1), nullptr);
  EXPECT_FALSE(tail(1)->held);
  ASSERT_NE(tail(3), nullptr);
  EXPECT_TRUE(tail(3)->held);
  // The lane-2 note between the tails is hit as any note, and the lead it brings back keeps
  // sounding while lane 3 holds.
  place(2, 696);
  tg->frame(press(By::kTouch, 2, true, 2));
  EXPECT_EQ(tg->G().ContadorAciertos, 3);
  EXPECT_EQ(tg->G().shake, 0);
  EXPECT_EQ(lead_gain(), 1);
  tg->frame(press(By::kTouch, 2, false, 2));
  tg->frames(30);
  EXPECT_EQ(tally().heads_hit, 2);
  EXPECT_EQ(tally().held_to_end, 1);
  EXPECT_EQ(lead_gain(), 1);
}

TEST_F(Sustains, LeftyTheTailAndTheHoldStandWhereTheLaneDoes) {
  // Frets 0 and 4 fold to lanes 1 and 3; in a lefty play lane 1 stands on the right.
  begin("  768 = N 0 384\n  2304 = N 4 0\n", Difficulty::kExpert, "", "[play]\nlefty=1\n");
  ASSERT_TRUE(tg->game->view.lefty);
  place(1, 696);
  InputFrame right;
  right.pointers.push_back({PointerEvent::Kind::kDown, 0, kTapX[2], kTapY});
  tg->frame(right);
  ASSERT_NE(tail(1), nullptr);
  EXPECT_DOUBLE_EQ(tail(1)->x, 480 - lane_row(1).x);
  tg->frames(40);
  EXPECT_EQ(tally().held_to_end, 1);
}

TEST_F(Sustains, AMissedHeadsTailPassesGreyAndCountsNothing) {
  begin("  768 = N 2 384\n");
  tg->renderer().set_recording(true);
  place(2, 600);
  tg->frame();  // over the reveal zone: seen from now on
  place(2, 740);
  tg->frames(2);  // out of the window untapped: missed
  EXPECT_EQ(judge_fields(*note(2)).activo, 0);
  bool grey = false;
  for (const DrawCall& c : tg->renderer().calls_named("box"))
    grey = grey || c.colour == kTailLetGoColour;
  EXPECT_TRUE(grey);
  tg->frame(press(By::kTouch, 2, true));  // too late: holding the tail counts nothing
  tg->frames(2);                          // the disc reaches the sink; its tail goes on without it
  EXPECT_EQ(note(2), nullptr);
  ASSERT_NE(tail(2), nullptr);
  EXPECT_FALSE(tail(2)->held);
  tg->frames(40);
  EXPECT_EQ(tail(2), nullptr);
  EXPECT_EQ(tally().beats_held, 0);
  EXPECT_EQ(tg->game->play.score.score, 0);
  EXPECT_TRUE(ends().empty());
}

TEST_F(Sustains, TheTailIsDrawnBehindTheDiscAtEverySpeed) {
  const struct {
    Difficulty d;
    double note_speed;
    double y;  // where the disc stands
  } cases[] = {
      {Difficulty::kEasy, 1, -300},  // far enough up that the neck's end cuts the tail
      {Difficulty::kExpert, 1, -300},
      {Difficulty::kExpert, 2, 400},  // drawn twice as far from the line, so twice as long
      {Difficulty::kExpert, 0.5, -300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << difficulty_name(c.d) << " at " << c.note_speed << "x");
    begin("  768 = N 2 384\n", c.d, "  768 = N 2 384\n");
    PlayView& view = tg->game->view;
    view.note_speed = c.note_speed;
    tg->renderer().set_recording(true);
    place(2, c.y);
    tg->frame();
    // Two beats: a second of travel at the song's speed.
    const double units = speed * 30;
    EXPECT_DOUBLE_EQ(note(2)->cola, units);
    bool drawn = false;
    for (const DrawCall& call : tg->renderer().calls_named("box")) {
      if (call.colour != lane_row(2).note_colour) continue;
      // In the disc's own place: from its centre up the neck by the tail's length, drawn as the
      // disc is (the neck's far end cuts it).
      const Vec3 near = call.transform.apply({call.args[3], call.args[4], call.args[5]});
      const Vec3 far = call.transform.apply({call.args[0], call.args[1], call.args[2]});
      EXPECT_NEAR(near.y, drawn_y(view, note(2)->y), 1e-9);
      EXPECT_NEAR(far.y, std::max(drawn_y(view, note(2)->y - units), kNeckFarEnd), 1e-9);
      EXPECT_NEAR(near.x, lane_row(2).x + 10, 1e-9);
      drawn = true;
    }
    EXPECT_TRUE(drawn);
  }
}

TEST_F(Sustains, TheBotHoldsEverySustainToItsEnd) {
  clean();
  root = test::temp_dir("sustains-bot");
  const fs::path f = root / "song";
  fs::create_directories(f);
  test::write_text(
      f / "notes.chart",
      "[Song]\n{\n  Resolution = 192\n}\n[ExpertSingle]\n{\n  768 = N 0 384\n  768 = N "
      "4 384\n  1536 = N 2 96\n  1728 = N 2 0\n  1920 = N 1 576\n}\n");
  test::write_text(f / "song.ini", "[song]\nname = Held\n");
  test::write_stand_in_ogg(f / "song.ogg", 8);
  GameOptions o;
  o.autoplay = true;
  tg = std::make_unique<TestGame>(o, std::vector<int64_t>{}, "sustains");
  tg->make();
  tg->game->songs.scan({root});
  Game& g = *tg->game;
  g.before_first_frame = [&g] {
    ASSERT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], Difficulty::kExpert, nullptr));
  };
  tg->start();
  for (int i = 0; i < 400 && tg->rt().screen().name != "RoomResumen"; ++i) tg->frame();
  const SustainTally& t = tally();
  EXPECT_EQ(t.count, 4);  // the note of no length is a tap
  EXPECT_NEAR(t.beats, 2 + 2 + 0.5 + 3, 1e-9);
  EXPECT_EQ(t.heads_hit, 4);
  EXPECT_EQ(t.held_to_end, 4);
  EXPECT_NEAR(t.beats_held, t.beats, 1e-9);
  // 7.5 beats held at 1x (five notes make no combo of ten): 187.5 points, 187 scored.
  const ScoreSheet& score = tg->game->play.score;
  EXPECT_EQ(score.sustain_points, 187);
  EXPECT_EQ(score.score, score.base_points + 187);
}

}  // namespace
}  // namespace tf
