// The pause by touch: BotonPausa on the play screen, and the pause's menu (Resume, Restart,
// Settings, Quit to the menu) by touch, keys and pads; the tutorial's prompt under the pause.
#include <gtest/gtest.h>

#include <fstream>

#include "core/sounds.hpp"
#include "gameplay/pausa.hpp"
#include "gameplay/play_layout.hpp"
#include "songs/song_start.hpp"
#include "tests/screens/menu_helpers.hpp"

namespace tf::test {
namespace {

using Boton = Pausa::Boton;
constexpr int kSong = 3;

InputFrame key(const char* name) {
  InputFrame in;
  in.buttons.push_back({ButtonEvent::Device::kKey, true, name});
  return in;
}
InputFrame pad(const char* name) {
  InputFrame in;
  in.buttons.push_back({ButtonEvent::Device::kPad, true, name});
  return in;
}

struct PauseMenu : ::testing::Test {
  void begin(int song = kSong, const char* chart = "bpm 120\nfirst_beat 40\n1 40\n2 100\n",
             const char* settings = "") {
    t = std::make_unique<TestGame>(GameOptions{}, std::vector<int64_t>{}, "pausemenu");
    std::ofstream(t->save / "settings.ini") << settings;
    t->enable_trace();
    t->write_chart(std::string(find_song(song)->chart), chart);
    t->song_length(song, 120);
    t->audio().set_length_us(kSndNext, 100000);
    t->start();
    IniciarCancion(*t->game, *find_song(song));
    t->frame();
    t->frames(10);
  }
  Pausa& pausa() { return *static_cast<Pausa*>(t->rt().first(kPausa)); }
  void press(Boton b) {
    const Rect r = Pausa::area(b);
    t->frame(TestGame::down(0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2));
    t->frame(TestGame::up(0, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2));
  }
  bool drawn_image(const char* name) {
    for (const DrawCall& c : t->renderer().calls_named("image")) {
      if (c.text == name) return true;
    }
    return false;
  }
  void tutorial_prompt(const char* settings, int slot, bool mirrored, const char* words);
  std::unique_ptr<TestGame> t;
};

TEST_F(PauseMenu, BotonPausaPausesByTouchAndStandsClearOfTheLaneButtons) {
  begin();
  // At least 9 mm on a phone (168 units are 24 mm), and far from the buttons at the near end.
  const Rect shape = play::kPauseShape;
  EXPECT_GE(shape.x2 - shape.x1, 9 * 168 / 24.0);
  EXPECT_GE(shape.y2 - shape.y1, 9 * 168 / 24.0);
  const Rect at = t->rt().world_shape(*t->rt().first(kBotonPausa));
  const Rect button = t->rt().world_shape(*t->rt().first(kCilindro3));
  EXPECT_GT(button.y1 - at.y2, 400);
  t->renderer().set_recording(true);
  t->frame();
  EXPECT_TRUE(drawn_image("boton_pausa"));
  tap(*t, "BotonPausa");
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  EXPECT_EQ(t->trace_with({"\"event\":\"pause\"", "\"by\":\"touch\""}).size(), 1u);
  EXPECT_EQ(t->G().shake, 0);
  t->frame();
  EXPECT_FALSE(drawn_image("boton_pausa"));  // the menu's Resume takes its place
  press(Boton::kReanudar);
  EXPECT_EQ(pausa().estado, Pausa::kCuenta);
  for (int i = 0; i < 1000 && pausa().estado != Pausa::kJugando; ++i) t->frame();
  t->frame();
  EXPECT_TRUE(drawn_image("boton_pausa"));
}

TEST_F(PauseMenu, RestartPlaysTheSongAgainFromItsStart) {
  begin();
  const SongRow& row = *find_song(kSong);
  t->rt().first(kNota)->y = 720;
  t->frame(key("F"));
  ASSERT_EQ(t->G().ContadorAciertos, 1);
  t->frame(key("P"));
  press(Boton::kReiniciar);
  EXPECT_EQ(t->rt().screen().name, "room3");
  EXPECT_EQ(t->G().ContadorAciertos, 0);
  EXPECT_TRUE(t->renderer().is_3d());
  EXPECT_EQ(t->trace_with({"audio.play", sound_name(row.pista)}).size(), 2u);
  EXPECT_EQ(t->audio().find(row.pista)->pos_us, 0);
  EXPECT_EQ(pausa().estado, Pausa::kJugando);
  // The play left was recorded as every play left is.
  EXPECT_EQ(t->platform->file_ini().peek("Canciones.ini").at(0).value, 1);
}

TEST_F(PauseMenu, QuitLeadsBackWhereTheSongWasChosen) {
  const struct {
    int song;
    const char* to;
  } cases[] = {{kSong, "room1"}, {100, "room0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song);
    begin(c.song, "bpm 120\nfirst_beat 40\n1 40\n");
    t->frame(key("P"));
    press(Boton::kSalir);
    EXPECT_EQ(t->rt().screen().name, c.to);
    EXPECT_EQ(instances_of(*t, find_song(c.song)->pista), 0);
    EXPECT_FALSE(t->renderer().is_3d());
  }
}

TEST_F(PauseMenu, SettingsOverThePausedPlayAndBackToTheMenu) {
  begin();
  t->frame(key("P"));
  press(Boton::kAjustes);
  ASSERT_NE(pausa().panel(), nullptr);
  // Over the settings a touch is theirs: no count-in starts.
  const Rect game = SettingsPanel::area(SettingsPanel::Id::kTabGame);
  t->frame(TestGame::down(0, game.x1 + 5, game.y1 + 5));
  t->frame(TestGame::up(0, game.x1 + 5, game.y1 + 5));
  EXPECT_EQ(pausa().panel()->tab(), SettingsPanel::Tab::kGame);
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  // The back key goes back to the menu, not out of the play.
  t->frame(TestGame::back_key());
  EXPECT_EQ(pausa().panel(), nullptr);
  EXPECT_EQ(t->rt().screen().name, "room3");
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  // Calibration is left out there: a screen of its own would end the play.
  press(Boton::kAjustes);
  ASSERT_NE(pausa().panel(), nullptr);
  const Rect timing = SettingsPanel::area(SettingsPanel::Id::kTabTiming);
  t->frame(TestGame::down(0, timing.x1 + 5, timing.y1 + 5));
  t->frame(TestGame::up(0, timing.x1 + 5, timing.y1 + 5));
  ASSERT_EQ(pausa().panel()->tab(), SettingsPanel::Tab::kTiming);
  for (const auto& w : pausa().panel()->widgets()) EXPECT_NE(w.id, SettingsPanel::Id::kCalibrate);
  const Rect back = SettingsPanel::area(SettingsPanel::Id::kBack, SettingsPanel::Where::kPause);
  t->frame(TestGame::down(0, back.x1 + 5, back.y1 + 5));
  t->frame(TestGame::up(0, back.x1 + 5, back.y1 + 5));
  EXPECT_EQ(pausa().panel(), nullptr);
  // Then the back key leaves the paused play, as it always has.
  t->frame(TestGame::back_key());
  EXPECT_EQ(t->rt().screen().name, "room0");
}

TEST_F(PauseMenu, KeysAndPadsMoveOverTheMenuAndActAndStartStillGoesOn) {
  begin();
  t->frame(key("P"));
  t->frame(key("Down"));
  t->frame(key("Down"));
  t->frame(key("Return"));  // Settings
  ASSERT_NE(pausa().panel(), nullptr);
  InputFrame b = pad("b");  // on the play screen b is a lane, not the back key
  t->frame(b);
  EXPECT_NE(pausa().panel(), nullptr);
  t->frame(pad("back"));
  ASSERT_EQ(pausa().panel(), nullptr);
  t->frame(pad("start"));  // the pause button goes on, whatever the focus
  EXPECT_EQ(pausa().estado, Pausa::kCuenta);
  for (int i = 0; i < 1000 && pausa().estado != Pausa::kJugando; ++i) t->frame();
  t->frame(pad("start"));
  ASSERT_EQ(pausa().estado, Pausa::kPausado);
  t->frame(pad("dpdown"));
  t->frame(pad("dpdown"));
  t->frame(pad("dpdown"));
  t->frame(pad("a"));  // Quit to the menu
  EXPECT_EQ(t->rt().screen().name, "room1");
}

TEST_F(PauseMenu, OneWayInForEveryCauseAndNoneOffThePlayScreen) {
  begin();
  request_pause(*t->game, "back");
  EXPECT_EQ(pausa().estado, Pausa::kJugando);  // it takes effect at the frame's end
  t->frame();
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  EXPECT_EQ(t->trace_with({"\"event\":\"pause\"", "\"by\":\"back\""}).size(), 1u);
  request_pause(*t->game, "back");  // paused already: nothing more
  t->frame();
  EXPECT_EQ(t->trace_with({"\"event\":\"pause\""}).size(), 1u);
  // During the count-in: back to the menu, as the pause key does.
  t->frame(key("P"));
  t->frame();
  ASSERT_EQ(pausa().estado, Pausa::kCuenta);
  request_pause(*t->game, "back");
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  t->frames(40);
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  EXPECT_TRUE(t->trace_with({"audio.resume_all"}).empty());
  t->frame(TestGame::back_key());
  ASSERT_EQ(t->rt().screen().name, "room0");
  request_pause(*t->game, "back");
  t->frame();
  EXPECT_EQ(t->trace_with({"\"event\":\"pause\""}).size(), 1u);
}

TEST_F(PauseMenu, PausingInTheTutorialHidesItsPromptUntilThePlayGoesOn) {
  // In Spanish and for lefty the prompt is its picture without words (mirrored for lefty, the
  // arrow at lane 1 on the right), with the words written over it.
  const struct {
    const char* settings;
    int slot;
    bool mirrored;
    const char* words;  // nullptr: the picture's own
  } cases[] = {
      {"", 17, false, nullptr},
      {"[ui]\nlanguage=es\n", 117, false, "BOTÓN ROJO"},
      {"[play]\nlefty=1\n", 117, true, "RED BUTTON"},
      {"[ui]\nlanguage=es\n[play]\nlefty=1\n", 117, true, "BOTÓN ROJO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    tutorial_prompt(c.settings, c.slot, c.mirrored, c.words);
  }
}

void PauseMenu::tutorial_prompt(const char* settings, int slot, bool mirrored, const char* words) {
  begin(100, "bpm 90\nfirst_beat 55\n1 155\n1 55 tutorial\n", settings);
  auto prompt_drawn = [&] {
    t->renderer().set_recording(true);
    t->frame();
    bool picture = false, written = false;
    for (const DrawCall& c : t->renderer().calls_named("floor")) {
      if (c.args[6] != slot && c.args[6] != slot + 1) continue;
      picture = true;
      EXPECT_EQ(c.args[0] > c.args[3], mirrored);
    }
    for (const DrawCall& c : t->renderer().calls_named("text"))
      written = written || (words && c.text == words);
    EXPECT_EQ(picture && words != nullptr, written);
    return picture;
  };
  int frames = 0;
  while (t->G().pause == 0 && frames++ < 400) t->frame();
  ASSERT_EQ(t->G().pause, 1);
  EXPECT_TRUE(prompt_drawn());
  t->frame(key("P"));
  EXPECT_FALSE(prompt_drawn());
  t->frame(key("P"));  // the count-in
  ASSERT_EQ(pausa().estado, Pausa::kCuenta);
  EXPECT_FALSE(prompt_drawn());
  for (int i = 0; i < 1000 && pausa().estado != Pausa::kJugando; ++i) t->frame();
  EXPECT_TRUE(prompt_drawn());  // the halt holds on
}

}  // namespace
}  // namespace tf::test
