// The settings screen "Ajustes", driven as a player would: by touch, and by keys and pads. Each
// change reaches settings.ini at once, every other line of a hand-written file staying as it was,
// and the game uses it; bindings take the key or pad button pressed.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/sounds.hpp"
#include "platform/common/ini_file.hpp"
#include "screens/ajustes.hpp"
#include "songs/catalogue.hpp"
#include "tests/screens/menu_helpers.hpp"

namespace tf::test {
namespace {

using Id = SettingsPanel::Id;

const char* kHandWritten =
    "# tuned by hand\n"
    "[ads]\n"
    "banner_unit=my-banner\n"
    "[sound]\n"
    "music=80\n"
    "[timing]\n"
    "input_offset_ms=5\n"
    "this line is not understood\n"
    "[play]\n"
    "note_speed = 1\n";

InputFrame key(const char* name, bool down = true) {
  InputFrame in;
  in.buttons.push_back({ButtonEvent::Device::kKey, down, name});
  return in;
}
InputFrame pad(const char* name) {
  InputFrame in;
  in.buttons.push_back({ButtonEvent::Device::kPad, true, name});
  return in;
}

double centre_x(const Rect& r) {
  return (r.x1 + r.x2) / 2;
}
double centre_y(const Rect& r) {
  return (r.y1 + r.y2) / 2;
}

struct SettingsScreen : ::testing::Test {
  void begin(const std::string& ini = kHandWritten) {
    t = std::make_unique<TestGame>(GameOptions{}, std::vector<int64_t>{}, "settings");
    std::ofstream(t->save / "settings.ini", std::ios::binary) << ini;
    t->audio().set_length_us(kSndNext, 1000000);
    t->song_length(12, 60);  // what the volume sliders play
    t->song_length(100, 60);
    t->enable_trace();
    t->start();
    t->frame();
    tap(*t, "btn_ajustes");
    ASSERT_EQ(t->rt().screen().name, "Ajustes");
    ASSERT_EQ(t->G().Room, "Ajustes");
  }
  SettingsPanel& panel() {
    return static_cast<PanelAjustes*>(entity_named(*t, "PanelAjustes"))->panel();
  }
  // A touch going down and up at a fraction across a widget.
  void touch(Id id, double across = 0.5) {
    const Rect r = SettingsPanel::area(id);
    const double x = r.x1 + across * (r.x2 - r.x1);
    t->frame(TestGame::down(0, x, centre_y(r)));
    t->frame(TestGame::up(0, x, centre_y(r)));
  }
  // A slider dragged from its middle to x, the finger lifting there.
  void drag(Id id, double x) {
    const Rect r = SettingsPanel::area(id);
    t->frame(TestGame::down(0, centre_x(r), centre_y(r)));
    InputFrame move;
    move.pointers.push_back({PointerEvent::Kind::kMove, 0, (centre_x(r) + x) / 2, centre_y(r)});
    t->frame(move);
    t->frame(TestGame::up(0, x, centre_y(r)));
  }
  Id focused() { return panel().widgets().at(static_cast<size_t>(panel().focus())).id; }
  // The arrow keys towards a widget of the page shown until the focus is on it.
  void focus_on(Id id) {
    for (int i = 0; i < 30 && focused() != id; ++i) {
      const Rect from = panel().widgets().at(static_cast<size_t>(panel().focus())).at;
      const Rect to = SettingsPanel::area(id);
      const double dx = centre_x(to) - centre_x(from), dy = centre_y(to) - centre_y(from);
      t->frame(key(std::abs(dy) >= std::abs(dx) ? (dy < 0 ? "Up" : "Down")
                                                : (dx < 0 ? "Left" : "Right")));
    }
    ASSERT_EQ(focused(), id);
  }
  std::string ini() {
    std::ifstream in(t->save / "settings.ini", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  double gain_of(int sound) {
    const auto* i = t->audio().find(sound);
    return i ? i->gain : -1;
  }
  std::unique_ptr<TestGame> t;
};

TEST_F(SettingsScreen, EverySettingChangedByTouchIsWrittenAtOnceAndTheRestOfTheFileStays) {
  begin();
  const SongRow& preview = *find_song(12);
  // Sound: a slider follows the finger, and its sound is heard at the new level while it moves.
  drag(Id::kMusic, 240);  // the middle of the track
  EXPECT_EQ(t->game->settings.music, 50);
  EXPECT_NE(ini().find("[sound]\nmusic=50\n"), std::string::npos) << ini();
  EXPECT_EQ(gain_of(preview.pista), 0.5);
  touch(Id::kLead, 0);
  EXPECT_EQ(gain_of(preview.guitarras), 0);
  // A drag writes once, as the finger lifts; its clicks come no oftener than one in 120 ms.
  const size_t writes = t->trace_with({"ini.write", "effects"}).size();
  const size_t clicks = t->trace_with({"audio.play", "snd_next"}).size();
  const Rect effects = SettingsPanel::area(Id::kEffects);
  t->frame(TestGame::down(0, effects.x2 - 1, centre_y(effects)));
  for (double x = 420; x > 60 + 0.3 * 360; x -= 10) {
    InputFrame move;
    move.pointers.push_back({PointerEvent::Kind::kMove, 0, x, centre_y(effects)});
    t->frame(move);
  }
  t->frame(TestGame::up(0, 60 + 0.3 * 360, centre_y(effects)));
  EXPECT_EQ(t->game->settings.effects, 30);
  EXPECT_EQ(t->trace_with({"ini.write", "effects"}).size(), writes + 1);
  const size_t clicked = t->trace_with({"audio.play", "snd_next"}).size() - clicks;
  EXPECT_GE(clicked, 3u);
  EXPECT_LE(clicked, 7u);             // 27 frames of 33 ms: one click at most every fourth frame
  EXPECT_EQ(gain_of(kSndNext), 0.3);  // its click at the new level
  // The previews stop a while after the last change.
  t->frames(60);
  EXPECT_EQ(gain_of(preview.pista), -1);
  EXPECT_EQ(gain_of(preview.guitarras), -1);

  touch(Id::kTabTiming);
  for (Id id : {Id::kAudioDown10, Id::kAudioUp1, Id::kInputReset, Id::kInputUp10}) touch(id);
  EXPECT_EQ(t->game->timing.audio_offset_ms, -9);
  EXPECT_EQ(t->game->timing.input_offset_ms, 10);

  touch(Id::kTabControls);
  touch(Id::kLefty);
  EXPECT_TRUE(t->game->settings.lefty);

  touch(Id::kTabGame);
  touch(Id::kNoteSpeed, (276.0 - 40) / 400);  // 1.5 on the track from 60 to 420
  EXPECT_EQ(t->game->settings.note_speed, 1.5);
  touch(Id::kVibrate);
  EXPECT_FALSE(t->game->settings.vibrate);
  touch(Id::kLanguage);  // the system's, English, Spanish
  EXPECT_EQ(t->game->texts.language(), Language::kEnglish);
  touch(Id::kLanguage);
  EXPECT_EQ(t->game->texts.language(), Language::kSpanish);

  EXPECT_EQ(ini(),
            "# tuned by hand\n"
            "[ads]\n"
            "banner_unit=my-banner\n"
            "[sound]\n"
            "music=50\n"
            "lead=0\n"
            "effects=30\n"
            "[timing]\n"
            "input_offset_ms=10\n"
            "audio_offset_ms=-9\n"
            "this line is not understood\n"
            "[play]\n"
            "note_speed = 1.5\n"
            "lefty=1\n"
            "vibrate=0\n"
            "\n"
            "[ui]\n"
            "language=es\n");
  // As the next start reads them.
  FileIniStore store(t->save);
  const PlayerSettings s =
      read_player_settings(store, [](const std::string& line) { ADD_FAILURE() << line; });
  EXPECT_EQ(s.music, 50);
  EXPECT_EQ(s.lead, 0);
  EXPECT_EQ(s.effects, 30);
  EXPECT_EQ(s.note_speed, 1.5);
  EXPECT_TRUE(s.lefty);
  EXPECT_FALSE(s.vibrate);
  EXPECT_EQ(s.language, "es");

  // Back leads to the title screen.
  touch(Id::kBack);
  EXPECT_EQ(t->rt().screen().name, "room0");
}

TEST_F(SettingsScreen, EverySettingChangedByKeysAndPadsToo) {
  begin("");
  // The focus starts on the first page's tab; it shows once keys are used.
  EXPECT_EQ(focused(), Id::kTabSound);
  focus_on(Id::kMusic);
  for (int i = 0; i < 3; ++i) t->frame(key("Left"));  // a focused slider moves by 5 %
  EXPECT_EQ(t->game->settings.music, 85);
  EXPECT_NE(ini().find("music=85\n"), std::string::npos) << ini();
  focus_on(Id::kLead);
  t->frame(pad("dpleft"));
  EXPECT_EQ(t->game->settings.lead, 95);
  focus_on(Id::kEffects);
  t->frame(key("Left"));
  t->frame(key("Right"));
  t->frame(key("Left"));
  EXPECT_EQ(t->game->settings.effects, 95);

  focus_on(Id::kTabTiming);
  t->frame(key("Return"));
  ASSERT_EQ(panel().tab(), SettingsPanel::Tab::kTiming);
  for (Id id : {Id::kAudioUp10, Id::kAudioUp10, Id::kAudioDown1, Id::kInputDown10}) {
    focus_on(id);
    t->frame(key("Return"));
  }
  focus_on(Id::kInputUp1);
  t->frame(pad("a"));
  EXPECT_EQ(t->game->timing.audio_offset_ms, 19);
  EXPECT_EQ(t->game->timing.input_offset_ms, -9);

  focus_on(Id::kTabControls);
  t->frame(key("Keypad Enter"));
  focus_on(Id::kLefty);
  t->frame(key("Space"));
  EXPECT_TRUE(t->game->settings.lefty);

  focus_on(Id::kTabGame);
  t->frame(key("Return"));
  focus_on(Id::kNoteSpeed);
  for (int i = 0; i < 10; ++i) t->frame(key("Right"));  // 0.05 a step
  EXPECT_EQ(t->game->settings.note_speed, 1.5);
  focus_on(Id::kVibrate);
  t->frame(key("Return"));
  focus_on(Id::kLanguage);
  t->frame(key("Return"));
  t->frame(key("Return"));
  t->frame(key("Return"));  // Spanish, then the system's again
  EXPECT_EQ(t->game->settings.language, "");

  EXPECT_EQ(ini(),
            "[sound]\n"
            "music=85\n"
            "lead=95\n"
            "effects=95\n"
            "\n"
            "[timing]\n"
            "audio_offset_ms=19\n"
            "input_offset_ms=-9\n"
            "\n"
            "[play]\n"
            "lefty=1\n"
            "note_speed=1.5\n"
            "vibrate=0\n"
            "\n"
            "[ui]\n"
            "language=\n");

  // The back key (or the pad's b) leaves for the title screen.
  t->frame(pad("b"));
  EXPECT_EQ(t->rt().screen().name, "room0");
}

TEST_F(SettingsScreen, TheOffsetsStopAtTheirBounds) {
  begin("[timing]\naudio_offset_ms=495\ninput_offset_ms=-492\n");
  touch(Id::kTabTiming);
  touch(Id::kAudioUp10);
  touch(Id::kInputDown10);
  EXPECT_EQ(t->game->timing.audio_offset_ms, 500);
  EXPECT_EQ(t->game->timing.input_offset_ms, -500);
  EXPECT_EQ(ini(), "[timing]\naudio_offset_ms=500\ninput_offset_ms=-500\n");
}

TEST_F(SettingsScreen, TheRingShowsOnceKeysAreUsedAndATouchHidesIt) {
  begin();
  const auto ring_drawn = [&] {
    t->renderer().set_recording(true);
    t->frame();
    for (const DrawCall& c : t->renderer().calls_named("rect")) {
      if (c.colour == 65535 && c.args[4] == 1) return true;
    }
    return false;
  };
  EXPECT_FALSE(ring_drawn());
  t->frame(key("Down"));
  EXPECT_TRUE(ring_drawn());
  touch(Id::kTabGame);
  EXPECT_FALSE(ring_drawn());
}

TEST_F(SettingsScreen, ABindingTakesTheKeyOrPadButtonPressedAndTheBackKeyCallsItOff) {
  begin("[keys]\n; mine\nlane3=H\n");
  touch(Id::kTabControls);
  touch(Id::kBindLane1);
  ASSERT_EQ(panel().binding(), 1);
  t->frame(key("Down", false));  // a key going up binds nothing
  EXPECT_EQ(panel().binding(), 1);
  t->frame(key("J"));
  t->frame(key("J", false));
  EXPECT_FALSE(panel().binding());
  EXPECT_EQ(t->game->controls.settings().keys.lane[0], (std::vector<std::string>{"J"}));
  // A touch calls a waiting binding off, and so does the back key; the screen stays.
  touch(Id::kBindLane2);
  t->frame(TestGame::down(0, 240, 600));
  EXPECT_FALSE(panel().binding());
  touch(Id::kBindLane2);
  t->frame(TestGame::back_key());
  EXPECT_FALSE(panel().binding());
  EXPECT_EQ(t->rt().screen().name, "Ajustes");
  EXPECT_EQ(ini(), "[keys]\n; mine\nlane3=H\nlane1=J\n");
  // J on lane 2 leaves lane 1, which had nothing else: lane 1 takes lane 2's keys.
  touch(Id::kBindLane2);
  t->frame(key("J"));
  const Binding& keys = t->game->controls.settings().keys;
  EXPECT_EQ(keys.lane[1], (std::vector<std::string>{"J"}));
  EXPECT_EQ(keys.lane[0], (std::vector<std::string>{"G", "Down"}));
  EXPECT_EQ(ini(), "[keys]\n; mine\nlane3=H\nlane1=G,Down\nlane2=J\n");
  // A pad button, by keys: the focus on Pause, Return, then the button.
  focus_on(Id::kBindPause);
  t->frame(key("Return"));
  ASSERT_EQ(panel().binding(), 0);
  t->frame(pad("back"));  // the pad's back button calls it off as well
  EXPECT_FALSE(panel().binding());
  t->frame(key("Return"));
  t->frame(pad("y"));
  const Binding& buttons = t->game->controls.settings().pad;
  EXPECT_EQ(buttons.pause, (std::vector<std::string>{"y"}));
  EXPECT_EQ(buttons.lane[1], (std::vector<std::string>{"a", "dpdown", "b1"}));
  EXPECT_NE(ini().find("[pad]\nlane2=a,dpdown,b1\npause=y\n"), std::string::npos) << ini();

  // Reset: every key and button as it was, written over the bound ones.
  touch(Id::kResetControls);
  EXPECT_EQ(t->game->controls.settings().keys.lane, default_controls().keys.lane);
  EXPECT_EQ(t->game->controls.settings().pad.pause, default_controls().pad.pause);
  EXPECT_NE(ini().find("lane1=F,Left\nlane2=G,Down\n"), std::string::npos) << ini();
  EXPECT_NE(ini().find("; mine\nlane3=H,Right\n"), std::string::npos) << ini();
}

}  // namespace
}  // namespace tf::test
