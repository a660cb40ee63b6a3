// Sound and picture in step: the [timing] settings, where the chart is laid out for the
// platform's lead and the audio offset, when a tap counts under the input offset, and the
// figures a play leaves for the results screen.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/play_timing.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "platform/common/ini_file.hpp"
#include "songs/imported_start.hpp"
#include "songs/song_start.hpp"
#include "tests/songs/song_fixtures.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::TestGame;

TEST(TimingSettings, ReadWithDefaultsAndOneLineForWhatIsNoNumber) {
  struct Case {
    const char* file;  // settings.ini, or nullptr for none
    double audio, input;
    const char* message;  // part of what standard error gets, or "" for nothing
  };
  const Case cases[] = {
      {nullptr, 0, 0, ""},
      {"[ads]\nbanner_unit=x\n", 0, 0, ""},
      {"[timing]\naudio_offset_ms=25\ninput_offset_ms=-40.5\n", 25, -40.5, ""},
      {"[timing]\naudio_offset_ms = '12'\n", 12, 0, ""},
      {"[timing]\naudio_offset_ms=\ninput_offset_ms=7\n", 0, 7, ""},
      {"[timing]\naudio_offset_ms=soon\n", 0, 0, "audio_offset_ms=soon is not a number"},
      {"[timing]\ninput_offset_ms=12ms\n", 0, 0, "input_offset_ms=12ms is not a number"},
      {"[timing]\naudio_offset_ms=900\n", 500, 0, "beyond 500 ms; using 500"},
      {"[timing]\ninput_offset_ms=-1e9\n", 0, -500, "beyond 500 ms; using -500"},
      {"[timing]\naudio_offset_ms=nan\n", 0, 0, "not a number"},
      // A long value is cut short in the message.
      {"[timing]\naudio_offset_ms=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n",
       0, 0, "=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa... is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    const auto dir = test::temp_dir("timing-settings");
    if (c.file) std::ofstream(dir / "settings.ini") << c.file;
    FileIniStore ini(dir);
    std::string err;
    const TimingSettings s =
        read_timing_settings(ini, [&](const std::string& line) { err += line + "\n"; });
    EXPECT_EQ(s.audio_offset_ms, c.audio);
    EXPECT_EQ(s.input_offset_ms, c.input);
    if (*c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    std::filesystem::remove_all(dir);
  }
}

// Song 12 (300 units a second) with a chart of its own; the platform's sound heard lead_ms after
// its frame and the player's offsets as given.
struct Play {
  Play(double lead_ms, TimingSettings timing, const std::string& chart,
       std::vector<int64_t> frame_us = {})
      : tg(GameOptions{}, std::move(frame_us), "timing") {
    tg.write_chart(std::string(find_song(12)->chart), chart);
    tg.write_save("[tutorial]\nhecho=1\n");
    tg.song_length(12, 30);
    tg.audio().set_lead_us(static_cast<int64_t>(lead_ms * 1000));
    tg.enable_trace();
    tg.start();
    tg.game->timing = timing;
    IniciarCancion(*tg.game, *find_song(12));
    tg.frame();  // the play screen starts: recordings, chart
  }
  // Where the first note of a type stands, and how far into the backing track the player hears.
  Entity* first(int type) { return tg.rt().first(type); }
  double heard_s() {
    const auto* i = tg.audio().find(find_song(12)->pista);
    return i ? (static_cast<double>(i->pos_us - tg.audio().lead_us())) / 1e6 : -1;
  }
  TestGame tg;
};

TEST(PlayTiming, AnOnsetIsHeardWhenItsDiscIsOnTheLineLessTheAudioOffset) {
  struct Case {
    double lead_ms, audio_offset_ms;
  };
  const Case cases[] = {{0, 0}, {45, 0}, {0, 80}, {45, -20}, {0, -60}, {30, -100}, {12, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE("lead " + std::to_string(c.lead_ms) + " offset " +
                 std::to_string(c.audio_offset_ms));
    Play p(c.lead_ms, {c.audio_offset_ms, 0}, "bpm 120\nfirst_beat 90\n2 90\n");
    const SongRow& row = *find_song(12);
    const double speed = row.velocidad * row.desired_fps;  // units a second
    for (int f = 0; f < 40; ++f) {
      p.tg.frame();
      // When the disc reaches the line, from where it is now; what is heard by then.
      const Entity* n = p.first(kNota2);
      ASSERT_NE(n, nullptr);
      const double heard_at_line = p.heard_s() + (play::kButtonY - n->y) / speed;
      ASSERT_NEAR(heard_at_line, arrival_seconds(row, 90) + c.audio_offset_ms / 1000, 2e-6) << f;
    }
    // An offset asking for the music later than the platform gives it delays both recordings.
    const double wait_ms = -(c.lead_ms + c.audio_offset_ms);
    EXPECT_EQ(p.tg.trace_with({"audio.delay"}).size(), wait_ms > 0 ? 2u : 0u);
    // Without lead or offset the chart lies exactly where its times say.
    if (c.lead_ms == 0 && c.audio_offset_ms <= 0) {
      EXPECT_EQ(p.tg.trace_with({"\"create\"", "\"type\":\"Nota2\"", "\"y\":-900"}).size(), 1u);
    }
  }
}

TEST(PlayTiming, APauseAndItsCountInLeaveTheOnsetOnTheLine) {
  // The player pauses by P for a while and goes on: notes and both recordings stop and start in
  // the same frames, so a disc reaches the line when its onset is heard, less the audio offset,
  // before and after, on frames of any length.
  struct Case {
    double lead_ms, audio_offset_ms;
    std::vector<int64_t> frame_us;
  };
  const Case cases[] = {
      {45, 0, {}}, {45, -80, {}}, {0, 30, {33333, 50000, 16667, 41000}}, {12, -5, {25000, 37000}}};
  const auto key = [](bool down) {
    InputFrame in;
    in.buttons.push_back({ButtonEvent::Device::kKey, down, "P"});
    return in;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lead " + std::to_string(c.lead_ms) + " offset " +
                 std::to_string(c.audio_offset_ms));
    Play p(c.lead_ms, {c.audio_offset_ms, 0}, "bpm 120\nfirst_beat 90\n2 300\n", c.frame_us);
    const SongRow& row = *find_song(12);
    const double speed = row.velocidad * row.desired_fps;
    const auto check = [&](const char* when) {
      const Entity* n = p.first(kNota2);
      ASSERT_NE(n, nullptr) << when;
      EXPECT_NEAR(p.heard_s() + (play::kButtonY - n->y) / speed,
                  arrival_seconds(row, 300) + c.audio_offset_ms / 1000, 2e-6)
          << when;
    };
    p.tg.frames(20);
    check("before the pause");
    p.tg.frame(key(true));
    p.tg.frame(key(false));
    p.tg.frames(15);
    EXPECT_EQ(p.tg.G().pause, 1);
    p.tg.frame(key(true));
    p.tg.frame(key(false));
    for (int f = 0; f < 120 && p.tg.G().pause == 1; ++f) p.tg.frame();
    ASSERT_EQ(p.tg.G().pause, 0);
    for (int f = 0; f < 20; ++f) {
      p.tg.frame();
      check("after the pause");
    }
  }
}

TEST(PlayTiming, AnImportedSongIsShiftedAndDelayedAsTheCataloguesAre) {
  // One note at 1 s, a backing, a lead and a rhythm recording. With the platform's sound 45 ms
  // after its frame the chart lies 45 ms further up; an audio offset of -80 ms then asks for
  // the music 35 ms after the platform gives it, and all three recordings wait that long.
  const auto root = test::temp_dir("timing-import");
  const auto folder = root / "one";
  std::filesystem::create_directories(folder);
  test::MidiTrack tempo, guitar;
  tempo.tempo(0, 500000).end();
  guitar.name("PART GUITAR").on(960, 96).off(240, 96).end();
  test::write_bytes(folder / "notes.mid", test::midi_file(1, 480, {tempo, guitar}));
  test::write_text(folder / "song.ini", "[song]\nname = One\n");
  for (const char* f : {"song.ogg", "guitar.ogg", "rhythm.ogg"})
    test::write_stand_in_ogg(folder / f, 4);
  for (double offset : {0.0, -80.0}) {
    SCOPED_TRACE(offset);
    TestGame tg;
    tg.enable_trace();
    tg.audio().set_lead_us(45000);
    Game& g = tg.make();
    g.songs.scan({root});
    g.timing.audio_offset_ms = offset;
    g.before_first_frame = [&g] {
      std::string why;
      EXPECT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], Difficulty::kExpert, &why)) << why;
    };
    tg.start();
    tg.frame();
    const Entity* note = nullptr;  // the fold puts it in a lane of its own choosing
    for (int type : {kNota, kNota2, kNota3}) note = note ? note : tg.rt().first(type);
    ASSERT_NE(note, nullptr);
    const double speed = g.G.velocidad * g.G.desired_fps;
    // Reaches the line after its second, plus the lead when the offset does not eat it.
    const double lead_s = offset == 0 ? 0.045 : 0;
    EXPECT_NEAR((play::kButtonY - note->y) / speed, 1.0 + lead_s, 1e-6);
    EXPECT_EQ(tg.trace_with({"audio.delay", "\"us\":35000"}).size(), offset == 0 ? 0u : 3u);
    // Its results count its own chart's notes, a frame at the play screen's 30 a second.
    EXPECT_EQ(g.play.chart_notes, 1);
    EXPECT_NEAR(g.play.frame_ms, 1000.0 / 30, 1e-9);
  }
  std::filesystem::remove_all(root);
}

TEST(PlayTiming, WithAnInputOffsetATapCountsWhereTheNoteStoodThatMuchEarlier) {
  // 300 units a second: 60 ms are 18 units. The window (note centre from kWindowStart to
  // kWindowEnd) is judged as if the tap had come 60 ms sooner, so it moves 18 units down the neck.
  struct Case {
    double input_ms;
    double y;  // the note's centre when the tap arrives
    bool hit;
  };
  constexpr double kStart = play::kWindowStart, kEnd = play::kWindowEnd;
  const Case cases[] = {
      {0, 720, true},          {0, kEnd + 8, false},    {60, kEnd + 8, true},
      {60, kEnd + 17, true},   {60, kEnd + 19, false},  {60, kStart + 17, false},
      {60, kStart + 27, true}, {-60, kStart - 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input " + std::to_string(c.input_ms) + " at " + std::to_string(c.y));
    Play p(0, {0, c.input_ms}, "bpm 120\nfirst_beat 90\n1 90\n");
    p.tg.G().velocidad = 0;  // placed by hand
    Entity* n = p.first(kNota);
    n->y = 600;
    p.tg.frame();
    n->y = c.y;
    p.tg.frame(TestGame::down(0, 84, 730));
    EXPECT_EQ(p.tg.G().ContadorAciertos, c.hit ? 1 : 0);
    if (c.hit) {
      // Timed where it was judged: on the line when it arrived the offset late.
      EXPECT_NEAR(p.tg.game->play.mean_error_ms(), (c.y - 720) / 0.3 - c.input_ms, 1e-9);
    }
  }
}

TEST(PlayTiming, APlayCountsItsShareStreakTimingAndNewBest) {
  // Seven lane-1 notes a second apart: a tap 30 units (100 ms) late, a note let through the
  // window (a miss), taps on time and 15 units early, a note that crosses the button in one step
  // without ever being in the window, then two taps on time.
  const char* chart = "bpm 60\nfirst_beat 30\n1 30\n1 60\n1 90\n1 120\n1 150\n1 180\n1 210\n";
  Play p(0, {}, chart);
  constexpr double kMiss = -1, kAcross = -2;
  const double tap_at[] = {750, kMiss, 720, 705, kAcross, 720, 720};
  // Notes far up the neck sleep between frames: each is found anew through the runtime.
  std::vector<uint64_t> notes;
  p.tg.rt().for_each(kNota, [&](Entity& e) { notes.push_back(e.serial()); });
  ASSERT_EQ(notes.size(), 7u);
  const auto note = [&](size_t i) {
    Entity* found = nullptr;
    p.tg.rt().for_each(kNota, [&](Entity& e) { found = e.serial() == notes[i] ? &e : found; });
    return found;
  };
  p.tg.G().velocidad = 0;
  for (size_t i = 0; i < notes.size(); ++i) {
    if (tap_at[i] < 0) {  // on to the sink untapped
      const std::vector<double> path =
          tap_at[i] == kMiss ? std::vector<double>{700, 800, 900} : std::vector<double>{600, 900};
      for (double y : path) {
        if (Entity* n = note(i)) n->y = y;
        p.tg.frame();
      }
      continue;
    }
    note(i)->y = tap_at[i];
    p.tg.frame(TestGame::down(0, 84, 730));
    p.tg.frame(TestGame::up(0, 84, 730));
  }
  const PlayRecord& r = p.tg.game->play;
  EXPECT_EQ(r.chart_notes, 7);
  EXPECT_EQ(r.hits, 5);
  EXPECT_DOUBLE_EQ(r.share(), 5.0 / 7);
  EXPECT_EQ(r.score.max_combo(), 2);
  EXPECT_EQ(r.score.misses, 2);  // the note let through, and the one that crossed in a step
  const double errors[] = {100, 0, -50, 0, 0};
  double mean = 0, var = 0;
  for (double e : errors) mean += e / 5;
  for (double e : errors) var += (e - mean) * (e - mean) / 4;
  EXPECT_NEAR(r.mean_error_ms(), mean, 1e-9);
  EXPECT_NEAR(r.error_spread_ms(), std::sqrt(var), 1e-9);
  EXPECT_NEAR(r.frame_ms, 1000.0 / 30, 1e-9);

  // The play ends by the back key: the first count of a song is a new best, a lower or equal
  // one is not.
  p.tg.frame(TestGame::back_key());
  EXPECT_TRUE(p.tg.game->play.new_best);
  for (int hits : {5, 4}) {
    IniciarCancion(*p.tg.game, *find_song(12));
    p.tg.frame();
    p.tg.G().ContadorAciertos = hits;
    p.tg.frame(TestGame::back_key());
    EXPECT_FALSE(p.tg.game->play.new_best) << hits;
  }
}

TEST(PlayTiming, TheTutorialsHaltingNoteCountsAsAHitWithoutATiming) {
  TestGame tg;
  tg.write_chart(std::string(find_song(100)->chart), "bpm 90\nfirst_beat 55\n1 55 tutorial\n");
  tg.song_length(100, 30);
  tg.start();
  IniciarCancion(*tg.game, *find_song(100));
  while (tg.G().pause == 0 && tg.rt().frame_number() < 400) tg.frame();
  tg.frame(TestGame::down(0, 84, 730));
  EXPECT_EQ(tg.G().ContadorAciertos, 1);
  EXPECT_EQ(tg.game->play.hits, 1);
  EXPECT_EQ(tg.game->play.timed_hits, 0);
}

TEST(PlayTiming, TheShareOfTheChartsNotesNeverPassesAllOfThem) {
  // Song 4's chart holds 276 notes against 274 declared: hitting them all fills the declared
  // bar past its end, but the share of the chart's notes is whole.
  PlayRecord r;
  r.chart_notes = 276;
  for (int i = 0; i < 276; ++i) r.hit(true, 0);
  EXPECT_EQ(r.share(), 1.0);
  EXPECT_GT(r.hits / 274.0, 1.0);
  EXPECT_EQ(PlayRecord{}.share(), 0.0);  // no chart, no division by zero
}

}  // namespace
}  // namespace tf
