// What the settings do to a play: a key bound on the settings screen plays its lane, the volumes
// reach what the mixer plays, the lefty flip mirrors the lanes for touch and keys, and the note
// speed changes how fast the notes scroll while every window keeps its milliseconds.
#include <gtest/gtest.h>

#include <fstream>

#include "core/sounds.hpp"
#include "gameplay/lane_buttons.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/pausa.hpp"
#include "gameplay/play_layout.hpp"
#include "screens/ajustes.hpp"
#include "songs/song_start.hpp"
#include "tests/screens/menu_helpers.hpp"

namespace tf::test {
namespace {

using Id = SettingsPanel::Id;
constexpr int kSong = 3;  // velocidad 20 at 30 ticks a second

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
void touch(TestGame& t, Id id, double across = 0.5) {
  const Rect r = SettingsPanel::area(id);
  const double x = r.x1 + across * (r.x2 - r.x1), y = (r.y1 + r.y2) / 2;
  t.frame(TestGame::down(0, x, y));
  t.frame(TestGame::up(0, x, y));
}

struct PlaySettings : ::testing::Test {
  void make(const std::string& settings = "") {
    t = std::make_unique<TestGame>(GameOptions{}, std::vector<int64_t>{}, "playsettings");
    if (!settings.empty()) std::ofstream(t->save / "settings.ini") << settings;
    t->write_chart(std::string(find_song(kSong)->chart),
                   "bpm 120\nfirst_beat 60\n1 60\n2 90\n3 120\n");
    t->song_length(kSong, 60);
    t->song_length(12, 60);
    t->audio().set_length_us(kSndNext, 100000);
    t->enable_trace();
    t->start();
    t->frame();
  }
  void play() {
    IniciarCancion(*t->game, *find_song(kSong));
    t->frame();
    ASSERT_EQ(t->rt().screen().name, "room3");
  }
  // Every note of a lane held where the test puts it.
  void place(int type, double y) {
    t->G().velocidad = 0;
    t->rt().for_each(type, [&](Entity& e) { e.y = y; });
  }
  double gain_of(int sound) {
    const auto* i = t->audio().find(sound);
    return i ? i->gain : -1;
  }
  std::unique_ptr<TestGame> t;
};

TEST_F(PlaySettings, AKeyBoundOnTheSettingsScreenPlaysItsLane) {
  make();
  tap(*t, "btn_ajustes");
  touch(*t, Id::kTabControls);
  touch(*t, Id::kBindLane2);
  t->frame(key("J"));
  touch(*t, Id::kBack);
  play();
  place(kNota2, 720);
  t->frame(key("J"));
  EXPECT_EQ(t->G().ContadorAciertos, 1);
  EXPECT_EQ(t->trace_with({"\"event\":\"hit\"", "\"lane\":2"}).size(), 1u);
  // G, lane 2's key before, plays nothing now; lane 1 keeps F.
  place(kNota, 720);
  t->frame(key("G"));
  EXPECT_EQ(t->G().ContadorAciertos, 1);
  t->frame(key("F"));
  EXPECT_EQ(t->G().ContadorAciertos, 2);
}

TEST_F(PlaySettings, LowerVolumesLowerWhatTheMixerPlaysAndTheGameKeepsItsOwnGains) {
  make();
  tap(*t, "btn_ajustes");
  const Rect music = SettingsPanel::area(Id::kMusic);
  const auto at = [&](const Rect& r, double fraction) {
    return 60 + fraction * (r.x2 - r.x1 - 40);
  };
  touch(*t, Id::kMusic, (at(music, 0.4) - music.x1) / (music.x2 - music.x1));
  touch(*t, Id::kLead, (at(music, 0.6) - music.x1) / (music.x2 - music.x1));
  ASSERT_EQ(t->game->settings.music, 40);
  ASSERT_EQ(t->game->settings.lead, 60);
  touch(*t, Id::kBack);
  play();
  const SongRow& row = *find_song(kSong);
  EXPECT_DOUBLE_EQ(gain_of(row.pista), 0.4);
  EXPECT_EQ(gain_of(row.guitarras), 0);  // silent until the first hit, as always
  place(kNota, 720);
  t->frame(key("F"));
  EXPECT_DOUBLE_EQ(gain_of(row.guitarras), 0.6);
  // The trace keeps the game's own calls: the lead at 1 on a hit.
  const auto gains = t->trace_with({"audio.gain", sound_name(row.guitarras)});
  ASSERT_FALSE(gains.empty());
  EXPECT_NE(gains.back().find("\"gain\":1"), std::string::npos) << gains.back();
  // A change over the paused play reaches the recordings at once.
  t->frame(key("P"));
  t->frame();
  t->frame(TestGame::down(0, 240, 530));  // Settings
  t->frame(TestGame::up(0, 240, 530));
  ASSERT_TRUE(static_cast<Pausa*>(t->rt().first(kPausa))->panel());
  touch(*t, Id::kMusic, 0);
  EXPECT_EQ(gain_of(row.pista), 0);
  EXPECT_TRUE(t->audio().find(row.pista)->paused);
  bool stored = false;
  for (const IniEntry& e : t->platform->file_ini().peek("settings.ini"))
    stored = stored || (e.section == "sound" && e.key == "music" && e.value == 0);
  EXPECT_TRUE(stored);
}

TEST_F(PlaySettings, OverAPausedPlayTheMusicSliderPlaysARecordingOtherThanThePlays) {
  // Over song 12, what the sliders play elsewhere: the preview must not be the play's own
  // recording, which its end would stop.
  make();
  t->song_length(100, 60);
  IniciarCancion(*t->game, *find_song(12));
  t->frame();
  t->frames(5);
  t->frame(key("P"));
  t->frame(TestGame::down(0, 240, 530));  // Settings
  t->frame(TestGame::up(0, 240, 530));
  touch(*t, Id::kMusic, 0.3);
  touch(*t, Id::kLead, 0.3);
  const SongRow& tutorial = *find_song(100);
  EXPECT_TRUE(t->audio().find(tutorial.pista) && t->audio().find(tutorial.guitarras));
  t->frames(60);  // the previews end
  EXPECT_FALSE(t->audio().find(tutorial.pista));
  ASSERT_TRUE(t->audio().find(find_song(12)->pista));
  EXPECT_TRUE(t->audio().find(find_song(12)->pista)->paused);
  EXPECT_TRUE(t->audio().find(find_song(12)->guitarras));
}

TEST_F(PlaySettings, LeftyMirrorsTheLanesForTouchAndKeysAndPadButtonsKeepTheirLanes) {
  make();
  tap(*t, "btn_ajustes");
  touch(*t, Id::kTabControls);
  touch(*t, Id::kLefty);
  touch(*t, Id::kBack);
  play();
  // Lane 1 (red) stands on the right: its notes, its button and its touch area.
  EXPECT_EQ(t->rt().first(kCilindro)->x, 384);
  EXPECT_EQ(t->rt().first(kCilindro3)->x, 96);
  EXPECT_EQ(t->rt().first(kNota)->x, 384);
  EXPECT_EQ(t->rt().first(kNota3)->x, 96);
  const Rect lane1 = t->rt().world_shape(*t->rt().first(kCilindro));
  EXPECT_EQ(lane1.x1, 312);
  EXPECT_EQ(lane1.x2, 480);
  place(kNota, 720);
  place(kNota3, 720);
  t->frame(TestGame::down(0, 440, 730));  // the right third of the screen
  EXPECT_EQ(t->trace_with({"\"event\":\"hit\"", "\"lane\":1"}).size(), 1u);
  // Its hit ring is drawn where it stands.
  t->renderer().set_recording(true);
  t->frame(TestGame::up(0, 440, 730));
  // The button's ring (at the neck) and the slab's wider one (under it), both around x 384.
  int rings = 0;
  for (const DrawCall& c : t->renderer().calls_named("cylinder")) {
    if (c.colour != kLanes[0].ring_colour || c.args[1] >= 720 || c.transform.m[3] != 0) continue;
    EXPECT_LT(c.args[0], 384);
    EXPECT_GT(c.args[3], 384);
    ++rings;
  }
  EXPECT_EQ(rings, 2);
  // F, the leftmost lane's key, plays the lane on the left: lane 3.
  t->frame(key("F"));
  EXPECT_EQ(t->trace_with({"\"event\":\"hit\"", "\"lane\":3"}).size(), 1u);
  // A pad's first fret stays lane 1 (a guitar held left-handed has it on the right already).
  t->rt().create(kNota, 384, 720);
  t->frame(pad("x"));
  EXPECT_EQ(t->trace_with({"\"event\":\"hit\"", "\"lane\":1"}).size(), 2u);

  // Off again, the next play stands as it always did, keys included.
  t->frame(TestGame::back_key());
  tap(*t, "btn_ajustes");
  touch(*t, Id::kTabControls);
  touch(*t, Id::kLefty);
  touch(*t, Id::kBack);
  play();
  EXPECT_EQ(t->rt().first(kCilindro)->x, 96);
  EXPECT_EQ(t->rt().world_shape(*t->rt().first(kCilindro)).x1, 0);
  EXPECT_EQ(t->rt().first(kNota)->x, 96);
  place(kNota, 720);
  t->frame(key("F"));
  EXPECT_EQ(t->trace_with({"\"event\":\"hit\"", "\"lane\":1"}).size(), 3u);
}

// Where the first lane-2 note is drawn in the last frame (the translation its disc is drawn
// under), if it was.
std::optional<double> drawn_note_y(TestGame& t) {
  for (const DrawCall& c : t.renderer().calls_named("cylinder")) {
    if (c.colour == kLanes[1].note_colour) return c.transform.m[7];
  }
  return std::nullopt;
}

struct Run {
  std::vector<int> hit_frames;  // of the presses that hit
  int presses = 0;
};

TEST_F(PlaySettings, AtOneAndAHalfTheNotesScrollFasterAndEveryWindowKeepsItsMilliseconds) {
  // One lone lane-2 note; a press in every frame around its passage, one press per run: at 1x
  // and at 1.5x exactly the same presses hit.
  const std::string chart = "bpm 120\nfirst_beat 60\n2 60\n";
  auto hits_at = [&](double speed) {
    std::vector<int> hits;
    for (int f = 60; f < 140; ++f) {
      TestGame g(GameOptions{}, {}, "notespeed");
      std::ofstream(g.save / "settings.ini") << "[play]\nnote_speed=" << speed << "\n";
      g.write_chart(std::string(find_song(kSong)->chart), chart);
      g.song_length(kSong, 60);
      g.start();
      IniciarCancion(*g.game, *find_song(kSong));
      for (int i = 0; i < f; ++i) g.frame();
      g.frame(key("G"));
      if (g.G().ContadorAciertos == 1) hits.push_back(f);
    }
    return hits;
  };
  const std::vector<int> at_1 = hits_at(1), at_15 = hits_at(1.5);
  ASSERT_GE(at_1.size(), 3u);  // the window: 144 units at 600 a second, 240 ms, some 7 frames
  EXPECT_EQ(at_1, at_15);

  // And the disc is drawn 1.5 times as far from the hit line, so it moves 1.5 times as fast; so
  // are the fret bars, which come into view where they would at 1x.
  make("[play]\nnote_speed=1.5\n");
  play();
  t->renderer().set_recording(true);
  int discs = 0, bars = 0;
  for (int i = 0; i < 200; ++i) {
    t->frame();
    const Entity* n = t->rt().first(kNota2);
    const auto y = drawn_note_y(*t);
    if (n && y) {
      ++discs;
      EXPECT_NEAR(*y, 720 + 1.5 * (n->y - 720), 1e-9);
      EXPECT_GT(*y, kRevealLineY);  // never over the far end of the neck
    }
    std::vector<double> drawn, at;
    for (const DrawCall& c : t->renderer().calls_named("box")) {
      if (c.args[6] == 8) drawn.push_back(c.transform.m[7]);  // the fret bar's texture
    }
    t->rt().for_each(kTrasto, [&](Entity& e) {
      if (720 + 1.5 * (e.y - 720) >= play::kFretY) at.push_back(720 + 1.5 * (e.y - 720));
    });
    ASSERT_EQ(drawn.size(), at.size());
    for (size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(drawn[k], at[k], 1e-9);
    bars += static_cast<int>(drawn.size());
  }
  EXPECT_GT(discs, 10);
  EXPECT_GT(bars, 10);
}

TEST_F(PlaySettings, SlowerThanOneTheChartLiesFurtherUpAndTheFirstNoteComesInAtTheFarEnd) {
  make("[play]\nnote_speed=0.75\n");
  play();
  const SongRow& row = *find_song(kSong);
  const double lead_in = (720 - kRevealLineY) / 0.75 - kNearestStart;
  const double units_per_ms = row.velocidad * row.desired_fps / 1000;
  // The recordings wait as long as the chart lies further up.
  const auto delays = t->trace_with({"audio.delay"});
  ASSERT_EQ(delays.size(), 2u);
  const std::string us = std::to_string(std::llround(lead_in / units_per_ms * 1000));
  EXPECT_NE(delays[0].find("\"us\":" + us), std::string::npos) << delays[0] << " " << us;
  EXPECT_EQ(t->game->play.shift_units, lead_in);
  t->renderer().set_recording(true);
  std::optional<double> first;
  const double step = row.velocidad * 0.75;
  for (int i = 0; i < 400 && !first; ++i) {
    t->frame();
    first = drawn_note_y(*t);
  }
  ASSERT_TRUE(first);
  EXPECT_GT(*first, kRevealLineY);
  EXPECT_LE(*first, kRevealLineY + step + 1e-9);
  // The fret bars start as much further up, so they too come in at the far end (a bar moves in
  // the frame that makes it).
  const uint64_t made = t->rt().created(kTrasto);
  for (int i = 0; i < 100 && t->rt().created(kTrasto) == made; ++i) t->frame();
  ASSERT_GT(t->rt().created(kTrasto), made);
  double farthest = 1e9;
  t->rt().for_each(kTrasto, [&](Entity& e) { farthest = std::min(farthest, e.y); });
  EXPECT_GT(720 + 0.75 * (farthest - 720), kRevealLineY);
  EXPECT_LE(720 + 0.75 * (farthest - 720), kRevealLineY + step + 1e-9);
}

}  // namespace
}  // namespace tf::test
