// A recorded play run again: the replay every play leaves re-simulates to the same result and the
// same trace (taps, misses, keys and pad buttons, a chord, the pause, the tutorial's halt, an
// imported song, a retry), whatever the settings of the machine that runs it again; and a replay
// changed in any one field is caught where it first goes otherwise.
#include "replay/replay_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/assembly.hpp"
#include "core/frame_loop.hpp"
#include "core/script_input.hpp"
#include "gameplay/play_layout.hpp"
#include "replay/build_id.hpp"
#include "replay/replays.hpp"
#include "songs/catalogue.hpp"
#include "songs/imported_start.hpp"
#include "tests/songs/song_fixtures.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::TestGame;

std::vector<int64_t> uneven_frames(size_t n) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < n; ++i)
    out.push_back(i == 120 ? 150000 : 33333 + static_cast<int64_t>((i * 7919) % 8001) - 4000);
  return out;
}

// The first frame after whose motion a note of chart time t has reached y, for a song entered on
// frame `start` (the notes move from the frame after it).
int frame_reaching(const SongRow& row, int start, double t, double y,
                   const std::vector<int64_t>& us) {
  double at = -t * row.velocidad;
  for (int f = start + 1; f < static_cast<int>(us.size()); ++f) {
    at += row.velocidad * row.desired_fps / 1000000.0 * static_cast<double>(us[f - 1]);
    if (at >= y) return f;
  }
  return -1;
}

std::vector<std::string> lines_of(std::FILE* f) {
  std::vector<std::string> out;
  std::fflush(f);
  std::rewind(f);
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// A play's part of a trace: after the play screen's entry, up to and with its leaving; the nth
// play's, counting from 0. The progress file's lines are left out: what it holds is the
// machine's, not the play's (a run again stores nothing and reads nothing stored).
std::vector<std::string> play_part(const std::vector<std::string>& trace, int nth = 0) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : trace) {
    if (l.find("\"event\":\"ini.") != std::string::npos) continue;
    const bool screen = l.find("\"event\":\"screen\"") != std::string::npos;
    if (screen && in && l.find("\"from\":\"room3\"") != std::string::npos) {
      out.push_back(l);
      if (nth-- == 0) return out;
      out.clear();
      in = false;
    }
    if (in) out.push_back(l);
    if (screen && l.find("\"to\":\"room3\"") != std::string::npos) in = true;
  }
  return {};
}

int count(const std::vector<std::string>& lines, const std::string& event) {
  int n = 0;
  for (const auto& l : lines) n += l.find("\"event\":\"" + event + "\"") != std::string::npos;
  return n;
}

// Every play the game keeps, in order.
struct Kept {
  std::vector<Replay> plays;
};

// Plays a script on a test game (made here unless the test has made it) to its end, collecting
// every replay the game keeps.
Kept play_script(TestGame& tg, const std::string& script, int frames) {
  Kept kept;
  if (!tg.game) tg.enable_trace();
  Game& game = tg.game ? *tg.game : tg.make();
  ScriptInput input(parse_script(script, game.rt));
  auto bot = game.extra_input;
  game.extra_input = [&](InputFrame& in) {
    input.add_events(game.rt.frame_number(), game.rt, in);
    if (bot) bot(in);
  };
  auto ended = game.play_ended;
  game.play_ended = [&, ended] {
    if (ended) ended();
    // The recorder, installed first, has kept the play by now (if it could).
    const Replay* last = game.replays->last();
    if (last && (kept.plays.empty() || kept.plays.back().start_frame != last->start_frame))
      kept.plays.push_back(*last);
  };
  game.start();
  for (int f = 0; f < frames && !game.rt.ended(); ++f) step_frame(game);
  game.trace.flush();
  return kept;
}

struct Rerun {
  std::optional<ReplayDifference> difference;
  std::vector<std::pair<std::string, double>> result;
  std::vector<std::string> trace;
  std::string cannot;
};

Rerun rerun(const Replay& r, TestGame& tg) {
  std::FILE* trace = std::tmpfile();
  ReplaySetup setup;
  setup.assets_dir = tg.assets;
  setup.songs = &tg.game->songs;
  setup.assemble = assemble_game;
  setup.trace = trace;
  Rerun out;
  {
    ReplayRun run(r, setup);
    out.cannot = run.why();
    run.run_all();
    out.difference = run.difference();
    out.result = run.result();
  }
  out.trace = lines_of(trace);
  std::fclose(trace);
  return out;
}

std::string describe(const std::optional<ReplayDifference>& d) {
  if (!d) return "none";
  return d->what + " at frame " + std::to_string(d->frame) + " (since " + std::to_string(d->since) +
         "): recorded " + d->recorded + ", again " + d->resimulated;
}

const char* kChart4 =
    "bpm 120\nfirst_beat 30\n"
    "1 30\n2 45\n3 60\n"      // touch, passes, pad; then the long frame (a hitch)
    "1 100\n2 100\n"          // a chord: a touch and a key
    "3 110\n3 115\n"          // a close pair, untapped
    "2 135\n1 150\n3 170\n";  // key, touch with its own time, passes

// From the title screen to song 4 and through it: touches, keys, pad, a chord, misses, empty
// presses, a pause and its count-in; then the results and a retry of the same song, untouched.
struct SongFourPlays : ::testing::Test {
  SongFourPlays() : us(uneven_frames(2400)), tg({}, us, "replay") {
    tg.opts.seed = 7;
    tg.write_save("[tutorial]\nhecho=1\n");
    tg.write_chart(std::string(find_song(4)->chart), kChart4);
    tg.song_length(4, 10);
  }
  std::string script() const {
    const SongRow& row = *find_song(4);
    constexpr int kEntered = 12;  // the thumbnail starts its song on the press
    const double y = play::kButtonY - 10;
    auto at = [&](int t) { return frame_reaching(row, kEntered, t, y, us); };
    auto line = [](int frame, const std::string& what) {
      return std::to_string(frame) + " " + what + "\n";
    };
    const int after_last = at(170) + 15;
    return line(2, "tap 0 btn_play") + line(kEntered, "tap 0 Miniatura4") +
           line(at(30), "tap 0 Cilindro") +                                     // touch
           line(at(60), "pad down b") + line(at(60) + 1, "pad up b") +          // pad
           line(at(100), "tap 1 Cilindro") + line(at(100), "key down G") +      // a chord
           line(at(100) + 2, "key up G") + line(at(135), "key down G @-3.5") +  // key
           line(at(135) + 1, "key up G") + line(at(150), "tap 2 Cilindro @-12.5") +
           line(300, "tap 3 240.37,719.91 @-7.0004") +        // empty lanes, off the input grid
           line(310, "key down H") + line(311, "key up H") +  //
           line(after_last, "key down P") + line(after_last + 20, "key down P") +  // pause
           line(900, "tap 0 recargar");
  }
  std::vector<int64_t> us;
  TestGame tg;
};

TEST_F(SongFourPlays, EachPlayRunsAgainToItsResultAndTrace) {
  const Kept kept = play_script(tg, script(), 1600);
  ASSERT_EQ(kept.plays.size(), 2u);  // the play and its retry
  const std::vector<std::string> trace = tg.trace_lines();
  for (int n = 0; n < 2; ++n) {
    const Replay& r = kept.plays[static_cast<size_t>(n)];
    SCOPED_TRACE("play " + std::to_string(n + 1));
    EXPECT_EQ(r.build, build_id());
    EXPECT_EQ(r.song, 4);
    EXPECT_TRUE(r.song_ended);
    const std::vector<std::string> played = play_part(trace, n);
    ASSERT_FALSE(played.empty());
    const Rerun again = rerun(r, tg);
    EXPECT_EQ(again.cannot, "");
    EXPECT_FALSE(again.difference) << describe(again.difference);
    EXPECT_EQ(again.result, r.result);
    const std::vector<std::string> replayed = play_part(again.trace);
    EXPECT_EQ(replayed.size(), played.size());
    for (size_t i = 0; i < std::min(replayed.size(), played.size()); ++i) {
      if (replayed[i] != played[i]) {
        ADD_FAILURE() << "line " << i << ": " << played[i] << "\n again: " << replayed[i];
        break;
      }
    }
  }
  // The first play holds what it should: hits by touch, pad and key, misses, empty presses, the
  // pause; the retry starts later in the game, with the random source moved on.
  const std::vector<std::string> first = play_part(trace, 0);
  EXPECT_EQ(count(first, "hit"), 6);
  EXPECT_GE(count(first, "miss"), 2);
  EXPECT_EQ(count(first, "shake"), 2);
  EXPECT_EQ(count(first, "pause"), 1);
  EXPECT_EQ(count(first, "resume"), 1);
  EXPECT_EQ(kept.plays[0].start_frame, 12u);
  EXPECT_GT(kept.plays[1].start_frame, 900u);
  EXPECT_NE(kept.plays[1].random, kept.plays[0].random);
  EXPECT_EQ(kept.plays[0].result_value("hits"), 6);
  EXPECT_EQ(kept.plays[1].result_value("hits"), 0);
  // The score's figures are kept with the hits: each hit under one grade, the combo, the points.
  const Replay& one = kept.plays[0];
  EXPECT_EQ(one.result_value("perfect").value_or(0) + one.result_value("great").value_or(0) +
                one.result_value("good").value_or(0),
            6);
  EXPECT_GE(one.result_value("max_combo").value_or(0), 1);
  EXPECT_GE(one.result_value("misses").value_or(0), 2);
  EXPECT_GT(one.result_value("score").value_or(0), 0);
}

TEST_F(SongFourPlays, AReplayChangedInAnyFieldIsCaughtWhereItFirstDiffers) {
  const Kept kept = play_script(tg, script(), 900);
  ASSERT_EQ(kept.plays.size(), 1u);
  const Replay& good = kept.plays[0];
  const uint64_t first = good.start_frame + 1;  // the frame of the replay's first tick
  const uint64_t last = first + good.tick_us.size() - 1;
  // The frame of the check after a frame of the replay, and of the check before that.
  const auto check_after = [&](uint64_t tick) {
    return first + (tick / kCheckEvery + 1) * kCheckEvery;
  };
  const auto check_before = [&](uint64_t tick) {
    return tick < kCheckEvery ? good.start_frame : check_after(tick) - kCheckEvery;
  };
  // The last check before the end of a play of this many frames.
  const auto last_check = [&](size_t ticks) {
    return ticks > kCheckEvery ? first + (ticks - 1) / kCheckEvery * kCheckEvery : good.start_frame;
  };
  const size_t ticks = good.tick_us.size();
  // An event after the first check, and a key's.
  size_t e = 0;
  while (good.events[e].tick <= kCheckEvery) ++e;
  const uint64_t tick_e = good.events[e].tick;
  size_t k = e;
  while (good.events[k].kind != ReplayEvent::Kind::kKey) ++k;
  const uint64_t tick_k = good.events[k].tick;
  ASSERT_EQ(good.events[0].tick, 0u);  // the thumbnail's tap goes up as the play begins
  struct Case {
    const char* what;
    std::function<void(Replay&)> change;
    std::string differs;
    uint64_t frame;
    uint64_t since;
  };
  const auto bump = [](Replay& r, std::string_view name, double by = 1) {
    for (auto& [n, v] : r.result) {
      if (n == name) v += by;
    }
  };
  const std::vector<Case> cases = {
      {"a frame a microsecond longer", [](Replay& r) { r.tick_us[40] += 1; }, "clock", first + 60,
       first + 30},
      {"the first frame a microsecond shorter", [](Replay& r) { r.tick_us[0] -= 1; }, "clock",
       first + 30, good.start_frame},
      {"an event a frame later", [&](Replay& r) { r.events[e].tick += 1; }, "input",
       check_after(tick_e), check_before(tick_e)},
      {"an event a microsecond earlier", [&](Replay& r) { r.events[e].age_us += 1; }, "input",
       check_after(tick_e), check_before(tick_e)},
      {"a key a microsecond earlier", [&](Replay& r) { r.events[k].age_us += 1; }, "input",
       check_after(tick_k), check_before(tick_k)},
      {"a touch a unit aside", [&](Replay& r) { r.events[0].x += 1; }, "input", check_after(0),
       good.start_frame},
      {"a back key in the middle",
       [](Replay& r) {
         auto at = std::find_if(r.events.begin(), r.events.end(),
                                [](const ReplayEvent& x) { return x.tick > 100; });
         r.events.insert(at, {100, ReplayEvent::Kind::kKey, 0, 0, 0, kKeyBack, 0});
       },
       "end", first + 100, 0},
      {"the chart", [](Replay& r) { r.chart ^= 1; }, "chart", first, 0},
      {"the hits", [&](Replay& r) { bump(r, "hits"); }, "result.hits", last, 0},
      {"the score", [&](Replay& r) { bump(r, "score"); }, "result.score", last, 0},
      {"the max combo", [&](Replay& r) { bump(r, "max_combo"); }, "result.max_combo", last, 0},
      {"a Great for a Perfect",
       [&](Replay& r) {
         bump(r, "perfect", -1);
         bump(r, "great");
       },
       "result.perfect", last, 0},
      {"the misses", [&](Replay& r) { bump(r, "misses"); }, "result.misses", last, 0},
      {"a figure it never had",
       [](Replay& r) {
         r.result.push_back({"stars", 5});
       },
       "result.stars", last, 0},
      {"a figure it left out", [](Replay& r) { r.result.erase(r.result.begin() + 1); },
       "result.notes", last, 0},
      {"the play's state", [](Replay& r) { r.checks[2].play ^= 1; }, "play", first + 90,
       first + 60},
      {"a frame fewer", [](Replay& r) { r.tick_us.pop_back(); }, "clock", last - 1,
       last_check(ticks - 1)},
      {"a frame more", [](Replay& r) { r.tick_us.push_back(33333); }, "clock", last + 1,
       last_check(ticks + 1)},
      {"the song not ended", [](Replay& r) { r.song_ended = false; }, "end", last, 0},
      {"the audio offset", [](Replay& r) { r.settings[1].second += 1; }, "chart", first, 0},
      {"the input offset", [](Replay& r) { r.settings[2].second += 1; }, "chart", first, 0},
      {"a setting this build does not know",
       [](Replay& r) {
         r.settings.push_back({"tilt", 1});
       },
       "setting.tilt", good.start_frame, 0},
      {"a note speed no settings allow", [](Replay& r) { r.settings[3].second = 0; },
       "setting.note_speed", good.start_frame, 0},
      {"a slower note speed", [](Replay& r) { r.settings[3].second = 0.75; }, "chart", first, 0},
      {"the lefty flip", [](Replay& r) { r.settings[4].second = 1; }, "chart", first, 0},
      {"the random source", [](Replay& r) { r.random[0] ^= 1; }, "play", first + 30,
       good.start_frame},
      {"a pointer it started with", [](Replay& r) { r.pointers[3].x = 7; }, "input", first + 30,
       good.start_frame},
  };
  for (const Case& c : cases) {
    Replay r = good;
    c.change(r);
    r.checks.resize(std::max(r.checks.size(), checks_for(r.tick_us.size())), r.checks.back());
    const Rerun again = rerun(r, tg);
    ASSERT_TRUE(again.difference) << c.what;
    EXPECT_EQ(again.difference->what, c.differs) << c.what << ": " << describe(again.difference);
    EXPECT_EQ(again.difference->frame, c.frame) << c.what << ": " << describe(again.difference);
    EXPECT_EQ(again.difference->since, c.since) << c.what << ": " << describe(again.difference);
  }
  // A replay of another build runs alike but is not verified.
  Replay other = good;
  other.build = "0000000000000000";
  ReplaySetup setup;
  setup.assets_dir = tg.assets;
  setup.assemble = assemble_game;
  const ReplayVerdict v = verify_replay(other, setup);
  EXPECT_FALSE(v.same_build);
  EXPECT_FALSE(v.difference) << describe(v.difference);
  EXPECT_FALSE(v.verified());
  EXPECT_TRUE(verify_replay(good, setup).verified());
}

TEST_F(SongFourPlays, AScoreThatGoesOtherwiseIsCaughtAtTheNextCheck) {
  // What another build's scoring would do to a run of the same notes and taps: the score, the
  // combo or a grade's count moves while every note and tap stays as recorded.
  const Kept kept = play_script(tg, script(), 900);
  ASSERT_EQ(kept.plays.size(), 1u);
  const Replay& good = kept.plays[0];
  const uint64_t first = good.start_frame + 1;
  const std::vector<std::pair<const char*, std::function<void(ScoreSheet&)>>> changes = {
      {"the score", [](ScoreSheet& s) { s.score += 10; }},
      {"the combo", [](ScoreSheet& s) { s.combo += 1; }},
      {"a Good for a Great", [](ScoreSheet& s) { --s.grades[1], ++s.grades[2]; }},
  };
  for (const auto& [what, change] : changes) {
    ReplaySetup setup;
    setup.assets_dir = tg.assets;
    setup.assemble = assemble_game;
    ReplayRun run(good, setup);
    ASSERT_TRUE(run.can_start()) << run.why();
    while (!run.over() && run.game().rt.frame_number() < first + 45) run.step();
    change(run.game().play.score);
    run.run_all();
    ASSERT_TRUE(run.difference()) << what;
    EXPECT_EQ(run.difference()->what, "play") << what;
    EXPECT_EQ(run.difference()->frame, first + 60) << what;
    EXPECT_EQ(run.difference()->since, first + 30) << what;
  }
}

TEST(ReplayRun, TheTutorialsHaltRunsAgainAsItWas) {
  // From the title screen on a fresh save: Play starts the tutorial, its first note halts the
  // play until a tap, the rest pass, a late press shakes.
  const std::vector<int64_t> us = uneven_frames(1200);
  TestGame tg({}, us, "replay");
  tg.opts.seed = 11;
  tg.write_chart(std::string(find_song(100)->chart),
                 "bpm 90\nfirst_beat 55\n1 155\n2 155\n1 195\n2 235\n1 275\n1 55 tutorial\n");
  tg.song_length(100, 16);
  const Kept kept = play_script(tg,
                                "1 tap 0 btn_play\n"
                                "170 tap 0 Cilindro\n"
                                "400 tap 1 Cilindro2\n",
                                1000);
  ASSERT_EQ(kept.plays.size(), 1u);
  const Replay& r = kept.plays[0];
  EXPECT_EQ(r.song, 100);
  const std::vector<std::string> played = play_part(tg.trace_lines());
  EXPECT_GE(count(played, "audio.pause"), 40);  // halted, frame after frame
  EXPECT_EQ(count(played, "hit"), 1);
  const Rerun again = rerun(r, tg);
  EXPECT_FALSE(again.difference) << describe(again.difference);
  EXPECT_EQ(again.result, r.result);
  EXPECT_EQ(play_part(again.trace), played);
}

TEST(ReplayRun, AnImportedSongRunsAgainFromItsFolderAndNotWithoutIt) {
  const fs::path root = test::temp_dir("replay-songs");
  const fs::path folder = root / "one";
  fs::create_directories(folder);
  test::write_text(folder / "notes.chart",
                   "[Song]\n{\n  Resolution = 192\n}\n[SyncTrack]\n{\n  0 = B 120000\n}\n"
                   "[ExpertSingle]\n{\n  384 = N 0 192\n  576 = N 2 0\n  576 = N 4 0\n"
                   "  768 = N 1 96\n  960 = N 3 0\n}\n");  // two sustains
  test::write_text(folder / "song.ini", "[song]\nname = One\nartist = Test\ndelay = 0\n");
  test::write_stand_in_ogg(folder / "song.ogg", 4);
  test::write_stand_in_ogg(folder / "guitar.ogg", 4);
  GameOptions o;
  o.autoplay = true;  // the bot's taps are recorded as any other
  TestGame tg(o, uneven_frames(400), "replay");
  tg.enable_trace();
  tg.make();
  tg.game->songs.scan({root});
  ASSERT_EQ(tg.game->songs.songs().size(), 1u);
  Game& g = *tg.game;
  g.before_first_frame = [&g] {
    std::string why;
    EXPECT_TRUE(IniciarCancionImportada(g, g.songs.songs()[0], Difficulty::kExpert, &why)) << why;
  };
  const Kept kept = play_script(tg, "", 300);
  ASSERT_EQ(kept.plays.size(), 1u);
  const Replay& r = kept.plays[0];
  EXPECT_EQ(r.song_id, g.songs.songs()[0].id);
  EXPECT_EQ(r.difficulty, "expert");
  EXPECT_EQ(r.title, "One");
  EXPECT_EQ(r.result_value("hits"), 5);
  EXPECT_EQ(r.result_value("sustains_held"), 2);  // the bot holds them to their ends
  EXPECT_GT(r.result_value("sustain_points").value_or(0), 0);
  const Rerun again = rerun(r, tg);
  EXPECT_FALSE(again.difference) << describe(again.difference);
  EXPECT_EQ(again.result, r.result);
  // A sustain counted otherwise than recorded (as a build that counts sustains otherwise would)
  // is caught at the check after it.
  const std::vector<std::pair<const char*, std::function<void(PlayRecord&)>>> changes = {
      {"a head hit", [](PlayRecord& p) { ++p.sustain.heads_hit; }},
      {"one held to its end", [](PlayRecord& p) { ++p.sustain.held_to_end; }},
      {"a beat held", [](PlayRecord& p) { p.sustain.beats_held += 1; }},
  };
  for (const auto& [what, change] : changes) {
    ReplaySetup setup;
    setup.assets_dir = tg.assets;
    setup.songs = &tg.game->songs;
    setup.assemble = assemble_game;
    ReplayRun run(r, setup);
    ASSERT_TRUE(run.can_start()) << run.why();
    for (int i = 0; i < 40 && !run.over(); ++i) run.step();
    change(run.game().play);
    run.run_all();
    ASSERT_TRUE(run.difference()) << what;
    EXPECT_EQ(run.difference()->what, "play") << what;
  }
  // Its folder's chart changed (a note moved): the chart differs; gone: it cannot run at all.
  test::write_text(folder / "song.ini", "[song]\nname = One\nartist = Test\ndelay = 10\n");
  tg.game->songs.scan({root});
  const Rerun moved = rerun(r, tg);
  ASSERT_TRUE(moved.difference);
  EXPECT_EQ(moved.difference->what, "chart");
  tg.game->songs.scan({});
  EXPECT_NE(rerun(r, tg).cannot.find("not among the songs here"), std::string::npos);
  std::error_code ec;
  fs::remove_all(root, ec);
}

TEST(ReplayRun, APlayRunsAgainWithItsOwnSettingsWhateverTheMachineSays) {
  const std::vector<int64_t> us = uneven_frames(700);
  TestGame tg({}, us, "replay");
  std::ofstream(tg.save / "settings.ini")
      << "[timing]\naudio_offset_ms=35\ninput_offset_ms=-18.5\n[play]\nlefty=1\nnote_speed=0.8\n";
  tg.write_chart(std::string(find_song(6)->chart), "bpm 120\nfirst_beat 30\n1 30\n2 60\n3 90\n");
  tg.song_length(6, 8);
  GameOptions o;
  o.autoplay = true;
  tg.opts = o;
  tg.opts.assets_dir = tg.assets;
  tg.opts.start_song = 6;
  const Kept kept = play_script(tg, "", 400);
  ASSERT_EQ(kept.plays.size(), 1u);
  const Replay& r = kept.plays[0];
  EXPECT_EQ(r.setting("audio_offset_ms"), 35);
  EXPECT_EQ(r.setting("input_offset_ms"), -18.5);
  EXPECT_EQ(r.setting("lefty"), 1);
  EXPECT_EQ(r.setting("note_speed"), 0.8);
  EXPECT_EQ(r.result_value("hits"), 3);
  // The machine that runs it again has other offsets; the play keeps its own.
  std::ofstream(tg.save / "settings.ini") << "[timing]\naudio_offset_ms=-80\n[play]\nlefty=0\n";
  EXPECT_FALSE(rerun(r, tg).difference) << describe(rerun(r, tg).difference);
}

TEST(ReplayRun, APlayLeftByTheBackKeyIsKeptAsLeftAndRunsAgain) {
  TestGame tg({}, uneven_frames(300), "replay");
  tg.opts.start_song = 12;
  tg.write_chart(std::string(find_song(12)->chart), "bpm 120\nfirst_beat 30\n1 30\n2 60\n");
  tg.song_length(12, 8);
  const Kept kept = play_script(tg, "40 tap 0 Cilindro\n90 key back\n", 120);
  ASSERT_EQ(kept.plays.size(), 1u);
  const Replay& r = kept.plays[0];
  EXPECT_FALSE(r.song_ended);
  EXPECT_EQ(r.tick_us.size(), 89u);  // frames 2 to 90, the last one taking the back key
  EXPECT_EQ(tg.rt().screen().name, "room0");
  const Rerun again = rerun(r, tg);
  EXPECT_FALSE(again.difference) << describe(again.difference);
  EXPECT_EQ(play_part(again.trace), play_part(tg.trace_lines()));
}

TEST(ReplayRun, InputBeyondWhatAReplayHoldsLeavesThePlayUnkeptWithOneLine) {
  TestGame tg({}, uneven_frames(300), "replay");
  tg.opts.start_song = 12;
  tg.write_chart(std::string(find_song(12)->chart), "bpm 120\nfirst_beat 30\n1 30\n");
  tg.song_length(12, 3);
#ifndef __EMSCRIPTEN__  // standard error cannot be captured under node
  testing::internal::CaptureStderr();
#endif
  const Kept kept = play_script(tg, "40 tap 0 2000000,10\n", 200);
  EXPECT_TRUE(kept.plays.empty());
  EXPECT_FALSE(tg.game->replays->last());
#ifndef __EMSCRIPTEN__
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      said.find("this play is not kept as a replay: its input was beyond what a replay can hold"),
      std::string::npos)
      << said;
#endif
  EXPECT_FALSE(fs::exists(tg.save / "replays"));
}

}  // namespace
}  // namespace tf
