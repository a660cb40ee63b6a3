// Playing by keys and pads: a lane's key or pad button going down is a touch going down on the
// lane's button (the judgement, the empty-press shake, the pressed look), in chords too, and the
// table in settings.ini decides which names those are.
#include <gtest/gtest.h>

#include <fstream>

#include "core/controls.hpp"
#include "gameplay/lane_buttons.hpp"
#include "gameplay/notes.hpp"
#include "songs/song_start.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::TestGame;

constexpr double kTapY = 730;
constexpr double kTapX[] = {84, 240, 396};
constexpr int kNoteType[] = {kNota, kNota2, kNota3};

enum class Source { kTouch, kKey, kPad };
constexpr const char* kKeyOf[] = {"F", "G", "H"};
constexpr const char* kArrowOf[] = {"Left", "Down", "Right"};
constexpr const char* kPadOf[] = {"x", "a", "b"};

InputFrame press(Source s, std::initializer_list<int> lanes, bool down = true) {
  InputFrame in;
  int pointer = 0;
  for (int lane : lanes) {
    if (s == Source::kTouch) {
      in.pointers.push_back({down ? PointerEvent::Kind::kDown : PointerEvent::Kind::kUp, pointer++,
                             kTapX[lane - 1], kTapY});
    } else if (s == Source::kKey) {
      in.buttons.push_back({ButtonEvent::Device::kKey, down, kKeyOf[lane - 1]});
    } else {
      in.buttons.push_back({ButtonEvent::Device::kPad, down, kPadOf[lane - 1]});
    }
  }
  return in;
}

struct Keys : ::testing::Test {
  // A song whose notes stay where the test puts them (velocidad 0 after the layout).
  void begin(const std::string& chart, const std::string& settings = "") {
    tg = std::make_unique<TestGame>(GameOptions{}, std::vector<int64_t>{}, "keys");
    if (!settings.empty()) std::ofstream(tg->save / "settings.ini") << settings;
    tg->enable_trace();
    tg->write_chart(std::string(find_song(3)->chart), chart);
    tg->song_length(3, 600);
    tg->start();
    IniciarCancion(*tg->game, *find_song(3));
    tg->frame();
    tg->G().velocidad = 0;
  }
  void place(int lane, double y) {
    tg->rt().for_each(kNoteType[lane - 1], [&](Entity& e) { e.y = y; });
  }
  size_t notes(int lane) { return tg->rt().count(kNoteType[lane - 1]); }
  std::unique_ptr<TestGame> tg;
};

// What a press did, as far as anyone can see.
struct Outcome {
  double hits = 0, shake = 0, gain = 0, activo = 0, entro = 0, salio = 0, acierto = 0;
  size_t left = 0;
  bool operator==(const Outcome&) const = default;
};

TEST_F(Keys, AKeyOrPadButtonJudgesExactlyAsATouchOnTheLanesButton) {
  // Every lane, a note swept across the whole button and beyond, reached fresh or after a frame
  // inside the window, pressed by each source: all three agree everywhere.
  int hits = 0, shakes = 0, misses = 0;  // what touch did: the sweep meets every outcome
  for (int lane = 1; lane <= 3; ++lane) {
    for (double y = 600; y <= 840; y += 6) {
      for (bool was_inside : {false, true}) {
        Outcome seen[3];
        for (Source s : {Source::kTouch, Source::kKey, Source::kPad}) {
          begin("bpm 120\nfirst_beat 100\n" + std::to_string(lane) + " 100\n");
          if (was_inside) {
            place(lane, 700);
            tg->frame();
          }
          place(lane, y);
          tg->G().shake = 0;
          tg->frame(press(s, {lane}));
          Outcome& o = seen[static_cast<int>(s)];
          o.hits = tg->G().ContadorAciertos;
          o.shake = tg->G().shake;
          o.gain = tg->audio().find(find_song(3)->guitarras)->gain;
          o.left = notes(lane);
          if (Entity* n = tg->rt().first(kNoteType[lane - 1])) {
            if (lane == 2) {
              const auto& m = static_cast<Nota2&>(*n);
              o = {o.hits, o.shake, o.gain, m.activo2, m.entro2, m.salio2, m.acierto2, o.left};
            } else {
              const auto& m = static_cast<PlainNote&>(*n);
              o = {o.hits, o.shake, o.gain, m.activo, m.entro, m.salio, m.acierto, o.left};
            }
          }
        }
        EXPECT_TRUE(seen[0] == seen[1] && seen[0] == seen[2])
            << "lane " << lane << " y " << y << (was_inside ? " after inside" : "");
        hits += seen[0].hits > 0;
        shakes += seen[0].shake > 0;
        misses += seen[0].left > 0 && seen[0].activo == 0;
      }
    }
  }
  EXPECT_GT(hits, 0);
  EXPECT_GT(shakes, 0);
  EXPECT_GT(misses, 0);
}

TEST_F(Keys, ChordsOfKeysAndOfPadButtonsHitEveryLaneAtOnce) {
  const struct {
    const char* name;
    Source source;
    std::vector<int> lanes;
  } cases[] = {
      {"two keys", Source::kKey, {1, 2}},
      {"three keys", Source::kKey, {1, 2, 3}},
      {"two pad buttons", Source::kPad, {2, 3}},
      {"three pad buttons", Source::kPad, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    begin("bpm 120\nfirst_beat 100\n1 100\n2 100\n3 100\n");
    for (int lane = 1; lane <= 3; ++lane) place(lane, 720);
    InputFrame in;
    for (int lane : c.lanes) {
      const InputFrame one = press(c.source, {lane});
      in.buttons.insert(in.buttons.end(), one.buttons.begin(), one.buttons.end());
    }
    tg->frame(in);
    EXPECT_EQ(tg->G().ContadorAciertos, static_cast<double>(c.lanes.size()));
    for (int lane = 1; lane <= 3; ++lane) {
      const bool pressed = std::find(c.lanes.begin(), c.lanes.end(), lane) != c.lanes.end();
      EXPECT_EQ(notes(lane), pressed ? 0u : 1u) << "lane " << lane;
    }
    EXPECT_EQ(tg->G().shake, 0);
  }
}

TEST_F(Keys, AHeldKeyPressesOnceAndEachKeyOfALaneIsAFingerOfItsOwn) {
  begin("bpm 120\nfirst_beat 100\n1 100\n1 100\n");
  auto* button = static_cast<Cilindro*>(tg->rt().first(kCilindro));
  tg->frame(press(Source::kKey, {1}));  // nothing in the window: the empty press
  EXPECT_EQ(tg->G().shake, 1);
  EXPECT_EQ(button->presionados2, 1);
  place(1, 720);
  tg->frames(3);  // still held: no new press, the notes sit in the window untouched
  EXPECT_EQ(tg->G().ContadorAciertos, 0);
  InputFrame arrow;
  arrow.buttons.push_back({ButtonEvent::Device::kKey, true, kArrowOf[0]});
  tg->frame(arrow);  // the lane's other key goes down: a press, like a second finger
  EXPECT_EQ(tg->G().ContadorAciertos, 2);
  tg->frame(press(Source::kKey, {1}, false));
  EXPECT_EQ(button->presionados2, 0);
  EXPECT_EQ(tg->trace_with({"\"hit\"", "\"lane\":1"}).size(), 2u);
}

TEST_F(Keys, TheSettingsTableDecidesWhichKeysPlay) {
  begin("bpm 120\nfirst_beat 100\n1 100\n2 100\n",
        "[keys]\nlane1=J\nlane2=K,Space\n[pad]\nlane1=leftshoulder\n");
  place(1, 720);
  place(2, 720);
  tg->frame(press(Source::kKey, {1}));  // F no longer plays
  tg->frame(press(Source::kPad, {1}));  // nor x
  EXPECT_EQ(tg->G().ContadorAciertos, 0);
  InputFrame in;
  in.buttons.push_back({ButtonEvent::Device::kKey, true, "j"});
  in.buttons.push_back({ButtonEvent::Device::kKey, true, "Space"});
  tg->frame(in);
  EXPECT_EQ(tg->G().ContadorAciertos, 2);
}

TEST_F(Keys, TheBoardTakesNoKeysForItHasNoButtonToPress) {
  // Tablero judges lane-1 notes under a touch on its face; a lane key presses the lane's button,
  // and the board is none.
  begin("bpm 120\nfirst_beat 100\n1 100\n");
  tg->rt().add_screen({"board_test", 30, {{kCamara, 240, 950}, {kTablero, 240, 500}}, nullptr});
  tg->rt().goto_screen("board_test");
  tg->frame();
  tg->rt().create(kNota, 96, 500);
  tg->frame(press(Source::kKey, {1}));
  EXPECT_EQ(tg->rt().count(kNota), 1u);
  tg->frame(TestGame::down(0, 240, 500));
  EXPECT_EQ(tg->rt().count(kNota), 0u);
}

}  // namespace
}  // namespace tf
