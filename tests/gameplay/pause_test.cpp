// The player's pause: what stops, what still counts while paused, the count-in on the song's beat,
// and that notes and music come back exactly where they were.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "core/sounds.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/pausa.hpp"
#include "songs/song_start.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::TestGame;

// Song 3 (velocidad 20, 30 ticks/s) on a 120 bpm grid: a beat is 15 ticks.
const char* kChart = "bpm 120\nfirst_beat 40\n1 40\n2 100\n3 160\n1 220\n2 280\n3 340\n1 400\n";
constexpr int kSong = 3;

InputFrame key(const char* name, bool down = true) {
  InputFrame in;
  in.buttons.push_back({ButtonEvent::Device::kKey, down, name});
  return in;
}

struct PauseTest : ::testing::Test {
  void begin(std::vector<int64_t> frame_us = {}, int song = kSong, const char* chart = kChart,
             const char* settings = "") {
    tg = std::make_unique<TestGame>(GameOptions{}, std::move(frame_us), "pause");
    std::ofstream(tg->save / "settings.ini") << settings;
    tg->enable_trace();
    tg->write_chart(std::string(find_song(song)->chart), chart);
    tg->song_length(song, 120);
    tg->start();
    IniciarCancion(*tg->game, *find_song(song));
    tg->frame();
    row = find_song(song);
  }
  Pausa& pausa() { return *static_cast<Pausa*>(tg->rt().first(kPausa)); }
  Entity& first_note() { return *tg->rt().first(kNota); }
  const HeadlessAudio::Instance& pista() { return *tg->audio().find(row->pista); }
  const HeadlessAudio::Instance& guitarras() { return *tg->audio().find(row->guitarras); }
  // The frame a trace event happened in, for every line that has all the pieces.
  std::vector<std::string> frames_of(std::initializer_list<std::string> pieces) {
    std::vector<std::string> out;
    for (const auto& l : tg->trace_with(pieces)) out.push_back(l.substr(0, l.find(',')));
    return out;
  }
  // Runs frames until the count-in is over; how many it took.
  int count_in() {
    int n = 0;
    while (pausa().estado != Pausa::kJugando && n < 1000) {
      tg->frame();
      ++n;
    }
    return n;
  }
  std::unique_ptr<TestGame> tg;
  const SongRow* row = nullptr;
};

TEST_F(PauseTest, ThePauseKeyStopsNotesFretBarsAndBothRecordingsTogether) {
  row = find_song(kSong);
  // One more backing recording, as an imported song may have, started with the others.
  tg = std::make_unique<TestGame>(GameOptions{}, std::vector<int64_t>{}, "pause");
  tg->enable_trace();
  tg->write_chart(std::string(row->chart), kChart);
  tg->song_length(kSong, 120);
  tg->audio().set_length_us(40, 120000000);
  tg->start();
  IniciarCancion(*tg->game, *row);
  tg->G().PistasExtra = {40};
  tg->frame();
  tg->frames(20);
  const double before = first_note().y;
  tg->frame(key("P"));
  // The frame of the key still moves: the pause takes effect after the frame's motion.
  EXPECT_GT(first_note().y, before);
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  EXPECT_EQ(tg->G().pause, 1);
  const auto paused_in = frames_of({"audio.pause"});
  ASSERT_EQ(paused_in.size(), 3u);
  EXPECT_EQ(paused_in[0], paused_in[1]);
  EXPECT_EQ(paused_in[0], paused_in[2]);
  EXPECT_EQ(tg->trace_with({"audio.pause", sound_name(row->pista)}).size(), 1u);
  EXPECT_EQ(tg->trace_with({"audio.pause", sound_name(row->guitarras)}).size(), 1u);

  const double y = first_note().y;
  const int64_t heard = pista().pos_us;
  const size_t bars = tg->rt().created(kTrasto);
  tg->renderer().set_recording(true);
  tg->frames(120);
  EXPECT_EQ(first_note().y, y);
  EXPECT_EQ(pista().pos_us, heard);
  EXPECT_EQ(guitarras().pos_us, heard);
  EXPECT_EQ(tg->audio().find(40)->pos_us, heard);
  EXPECT_TRUE(pista().paused && guitarras().paused && tg->audio().find(40)->paused);
  EXPECT_EQ(tg->rt().created(kTrasto), bars);
  EXPECT_EQ(tg->rt().screen().name, "room3");  // a paused backing track still sounds
  bool shown = false;
  for (const auto& c : tg->renderer().calls_named("text_2d")) shown = shown || c.text == "Paused";
  EXPECT_TRUE(shown);
}

TEST_F(PauseTest, WhilePausedNoPressCountsAndATouchGoesOn) {
  begin();
  tg->frames(5);
  tg->frame(key("P"));
  first_note().y = 720;  // in the window of lane 1
  tg->G().shake = 0;
  tg->frame(key("F"));
  tg->frame(key("Left"));
  InputFrame pad;
  pad.buttons.push_back({ButtonEvent::Device::kPad, true, "x"});
  tg->frame(pad);
  EXPECT_EQ(pausa().estado, Pausa::kPausado);  // lane keys do not go on
  tg->frame(TestGame::down(0, 84, 730));       // a touch on the lane-1 button
  EXPECT_EQ(tg->G().ContadorAciertos, 0);
  EXPECT_EQ(tg->G().shake, 0);
  EXPECT_TRUE(tg->trace_with({"\"hit\""}).empty());
  EXPECT_EQ(pausa().estado, Pausa::kCuenta);
  tg->frames(2);
  const double counted = pausa().cuenta;
  tg->frame(TestGame::down(1, 240, 400));  // a touch during the count neither restarts it
  EXPECT_EQ(pausa().estado, Pausa::kCuenta);
  EXPECT_GT(pausa().cuenta, counted);
  count_in();
  tg->frame(key("F", false));
  tg->frame(key("F"));  // playing again: the note still in the window is hit
  EXPECT_EQ(tg->G().ContadorAciertos, 1);
}

TEST_F(PauseTest, DiscAndMusicStayExactlyInStepAcrossPausesWithUnevenFrames) {
  // The disc's place minus the distance the music has played stays what it was before the pause,
  // however the frames around the pause and the resume fall.
  begin({33333, 21000, 47000, 29000, 38500, 16667, 52000});
  const double speed = row->velocidad * row->desired_fps / 1e6;  // units per microsecond
  // The chart's last lane-1 note, far from the sink all along (found anew each time: far up the
  // neck it sleeps between frames).
  auto offset = [&] {
    Entity* last = nullptr;
    tg->rt().for_each(kNota, [&](Entity& e) { last = &e; });
    return last->y - speed * static_cast<double>(pista().pos_us);
  };
  tg->frames(10);
  const double at_start = offset();
  for (int round = 0; round < 3; ++round) {
    tg->frames(7 + round);
    tg->frame(key("P"));
    tg->frames(11 + round * 5);
    tg->frame(key("P"));
    EXPECT_GT(count_in(), 10);
    for (int f = 0; f < 9; ++f) {
      tg->frame();
      EXPECT_NEAR(offset(), at_start, 1e-6) << "round " << round << " frame " << f;
    }
  }
  EXPECT_EQ(tg->trace_with({"\"event\":\"resume\""}).size(), 3u);
}

TEST_F(PauseTest, TheCountShowsThreeTwoOneAndTheMusicComesBackOnTheBeat) {
  const double beat_s = 0.5;  // 120 bpm
  const double travel = 720.0 / find_song(kSong)->velocidad;
  // Slower notes lay the chart further up and start the music later: the count still finds it.
  for (const char* settings : {"", "[play]\nnote_speed=0.75\n"})
    for (int pause_at : {17, 24, 31, 38}) {  // places all over a beat
      SCOPED_TRACE(std::to_string(pause_at) + " " + settings);
      begin({}, kSong, kChart, settings);
      tg->frames(pause_at + (*settings ? 30 : 0));  // (after the music has begun)
      tg->frame(key("P"));
      tg->frames(4);
      tg->renderer().set_recording(true);
      tg->frame(key("P"));
      std::vector<std::string> shown;
      double elapsed_s = 0;
      const size_t resumes = tg->trace_with({"audio.resume_all"}).size();
      while (pausa().estado == Pausa::kCuenta) {
        for (const auto& c : tg->renderer().calls_named("text_2d")) shown.push_back(c.text);
        tg->frame();
        elapsed_s += 1.0 / 30;
      }
      // One beat of each number, then the music in the beat that follows them.
      ASSERT_GE(shown.size(), 30u);
      EXPECT_EQ(std::count(shown.begin(), shown.end(), "3"), 15);
      EXPECT_EQ(std::count(shown.begin(), shown.end(), "2"), 15);
      EXPECT_GE(std::count(shown.begin(), shown.end(), "1"), 7);
      EXPECT_LE(std::count(shown.begin(), shown.end(), "1"), 23);
      EXPECT_EQ(tg->trace_with({"audio.resume_all"}).size(), resumes + 1);
      // The first beat of the song's grid heard after the resume falls a whole number of beats
      // after the "3", as the count's own beats do.
      double heard = static_cast<double>(pista().pos_us) / 1e6;
      for (int guard = 0;; ++guard) {
        ASSERT_LT(guard, 100) << "no beat heard after the count";
        const double ticks = heard * row->desired_fps - travel - 40;
        const double into_beat = std::fmod(std::fmod(ticks, 15.0) + 15.0, 15.0);
        if (into_beat < 1.0 && tg->G().pause == 0) break;
        tg->frame();
        elapsed_s += 1.0 / 30;
        heard = static_cast<double>(pista().pos_us) / 1e6;
      }
      const double beats = elapsed_s / beat_s;
      EXPECT_NEAR(beats, std::round(beats), 1.5 / 15) << beats;
      EXPECT_GE(std::round(beats), 3);
    }
}

TEST_F(PauseTest, PauseDuringTheCountAndFocusLossGoBackToPaused) {
  begin();
  tg->frames(5);
  InputFrame lost;
  lost.focus_lost = true;
  tg->frame(lost);
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  EXPECT_EQ(tg->trace_with({"\"event\":\"pause\"", "\"by\":\"focus\""}).size(), 1u);
  tg->frame(TestGame::down(0, 240, 400));
  EXPECT_EQ(pausa().estado, Pausa::kCuenta);
  tg->frames(3);
  tg->frame(key("P"));
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  InputFrame start;
  start.buttons.push_back({ButtonEvent::Device::kPad, true, "start"});
  tg->frame(start);
  EXPECT_EQ(pausa().estado, Pausa::kCuenta);
  tg->frame(lost);
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  tg->frame(lost);  // a second loss changes nothing
  EXPECT_EQ(tg->trace_with({"\"event\":\"pause\""}).size(), 1u);
  EXPECT_TRUE(tg->trace_with({"audio.resume_all"}).empty());
}

TEST_F(PauseTest, TheBackKeyLeavesAPausedPlayAtOnceAndRecordsIt) {
  begin();
  tg->frames(5);
  first_note().y = 720;
  tg->frame(key("F"));
  tg->frame(key("P"));
  tg->frame(TestGame::back_key());
  EXPECT_EQ(tg->rt().screen().name, "room0");
  EXPECT_TRUE(tg->audio().instances().empty());
  EXPECT_EQ(tg->platform->file_ini().peek("Canciones.ini").at(0).value, 1);
}

TEST_F(PauseTest, TouchesElsewhereDuringPlayAndThePauseImageDoNotPause) {
  begin();
  for (auto [x, y] : {std::pair{40.0, 100.0}, {240.0, 400.0}, {20.0, 60.0}, {460.0, 780.0}}) {
    tg->frame(TestGame::down(0, x, y));
    tg->frame(TestGame::up(0, x, y));
  }
  EXPECT_EQ(pausa().estado, Pausa::kJugando);
  EXPECT_TRUE(tg->trace_with({"\"event\":\"pause\""}).empty());
}

TEST_F(PauseTest, TheTutorialHaltOutlastsAPauseAndItsNoteStillEndsIt) {
  begin({}, 100, "bpm 90\nfirst_beat 55\n1 155\n1 55 tutorial\n");
  int frames = 0;
  while (tg->G().pause == 0 && frames++ < 400) tg->frame();
  ASSERT_EQ(tg->G().pause, 1);
  const Entity* tut = tg->rt().first(kNotaTutorial);
  const double rest = tut->y;
  tg->frame(key("P"));
  EXPECT_EQ(pausa().pausa_previa, 1);
  tg->frame(key("P"));
  count_in();
  // Back to the halt: still held, both recordings still paused, nothing resumed.
  EXPECT_EQ(tg->G().pause, 1);
  EXPECT_TRUE(pista().paused && guitarras().paused);
  EXPECT_TRUE(tg->trace_with({"audio.resume_all"}).empty());
  tg->frames(3);
  EXPECT_EQ(tut->y, rest);
  tg->frame(key("F"));
  EXPECT_EQ(tg->G().pause, 0);
  EXPECT_EQ(tg->G().ContadorAciertos, 1);
  EXPECT_FALSE(pista().paused);
}

TEST_F(PauseTest, TheCountsBeatIsTheSongsWithinABeatableRange) {
  // Frames (at 30 per second) that the "3" shows: one beat, doubled when it is shorter than 0.35 s
  // and halved when longer than 1.2 s; half a second for a song whose tempo is unknown.
  const struct {
    const char* chart;
    int frames;
  } cases[] = {
      {"bpm 90\nfirst_beat 0\n1 40\n", 20},   // 0.667 s
      {"bpm 240\nfirst_beat 0\n1 40\n", 15},  // 0.25 s, counted in halves of a bar
      {"bpm 40\nfirst_beat 0\n1 40\n", 23},   // 1.5 s, counted in halves: 22.5 ticks
      {"1 40\n", 15},                         // no tempo: no chart at all, as read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chart);
    begin({}, kSong, c.chart);
    tg->frames(3);
    tg->frame(key("P"));
    tg->renderer().set_recording(true);
    tg->frame(key("P"));
    int threes = 0;
    while (pausa().estado == Pausa::kCuenta) {
      for (const auto& d : tg->renderer().calls_named("text_2d")) threes += d.text == "3";
      tg->frame();
    }
    EXPECT_EQ(threes, c.frames);
  }
}

TEST_F(PauseTest, TheBotWaitsWhileThePlayerHasPausedEvenOnTheTutorialNote) {
  GameOptions bot;
  bot.autoplay = true;
  tg = std::make_unique<TestGame>(bot, std::vector<int64_t>{}, "pause");
  tg->write_chart(std::string(find_song(100)->chart),
                  "bpm 90\nfirst_beat 55\n1 155\n1 55 tutorial\n");
  tg->song_length(100, 120);
  tg->start();
  IniciarCancion(*tg->game, *find_song(100));
  tg->frame();
  row = find_song(100);
  // The bot taps the tutorial note in the frame after it halts play: pause in the halting frame
  // (the note reaches the button at y 648, moving 10 units a frame).
  const Entity* tut = tg->rt().first(kNotaTutorial);
  int frames = 0;
  while (tut->y + 10 <= 648 && frames++ < 400) tg->frame();
  tg->frame(key("P"));
  ASSERT_EQ(pausa().pausa_previa, 1);
  tg->frames(60);
  EXPECT_EQ(pausa().estado, Pausa::kPausado);
  EXPECT_EQ(tg->G().ContadorAciertos, 0);
  tg->frame(key("P"));
  count_in();
  tg->frames(400);
  EXPECT_EQ(tg->G().ContadorAciertos, 2);
}

}  // namespace
}  // namespace tf
