// Whole runs pinned by a hash, in the manner of a physics engine's determinism test: a scripted run
// from a fixed seed, with uneven frame durations and taps (hits, misses, shakes, a chord, the
// tutorial halt), whose trace, final report and per-frame drawing are hashed and compared with a
// stored value. One for a song, one for a dense play with its score and grades, one for the
// tutorial, one for a visit of the menu screens.
//
// The run goes through the command line's own path (scripted input, the frame loop with the ad
// overlay) on the headless platform. The chart is written here and the recordings are given a
// length, so no generated content is read; every number is rounded to thousandths before it is
// hashed, so a different libm (or the browser build's) gives the same hash.
//
// When a change is meant to change what a run does, these tests fail and print the new hash. Then:
//   1. run the test before and after the change with TRIFRET_DETERMINISM_DIR=<folder>: each run
//      writes the text it hashed to <folder>/<test name>.txt;
//   2. diff the two texts and check that every difference is one the change intends;
//   3. put the new hash into the test's kExpected and say in the commit message why it moved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_loop.hpp"
#include "core/report.hpp"
#include "core/script_input.hpp"
#include "gameplay/play_layout.hpp"
#include "songs/catalogue.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

using test::TestGame;

// FNV-1a over a canonical text of the run, kept only when asked for.
class RunHash {
 public:
  explicit RunHash(const std::string& name) {
    if (const char* dir = std::getenv("TRIFRET_DETERMINISM_DIR"); dir && *dir)
      dump_.open(std::string(dir) + "/" + name + ".txt");
  }
  void text(std::string_view s) {
    for (const char c : s) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3ULL;
    }
    if (dump_) dump_ << s;
  }
  void number(double v) {
    if (std::isnan(v)) {
      text("nan ");
    } else if (std::isinf(v)) {
      text(v > 0 ? "inf " : "-inf ");
    } else {
      text(std::to_string(std::llround(v * 1000)) + " ");
    }
  }
  // JSON text with every number outside a string rounded.
  void json(std::string_view j) {
    size_t i = 0;
    while (i < j.size()) {
      const char c = j[i];
      if (c == '"') {
        size_t end = i + 1;
        while (end < j.size() && j[end] != '"') end += j[end] == '\\' ? 2 : 1;
        text(j.substr(i, end + 1 - i));
        i = end + 1;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        size_t end = i + 1;
        while (end < j.size() &&
               std::string_view("0123456789.eE+-").find(j[end]) != std::string_view::npos)
          ++end;
        number(std::strtod(std::string(j.substr(i, end - i)).c_str(), nullptr));
        i = end;
      } else {
        text(j.substr(i, 1));
        ++i;
      }
    }
    text("\n");
  }
  void draw_calls(uint64_t frame, const HeadlessRenderer& r) {
    text("frame " + std::to_string(frame) + " clear " + std::to_string(r.clear_colour()) + "\n");
    for (const DrawCall& c : r.calls()) {
      text(c.name + " ");
      for (const double a : c.args) number(a);
      text("'" + c.text + "' colour " + std::to_string(c.colour) + " alpha ");
      number(c.alpha);
      text(c.alpha_test ? "test m " : "m ");
      for (const double m : c.transform.m) number(m);
      text("\n");
    }
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
  std::ofstream dump_;
};

// Uneven frames around the nominal 30 per second, and one long one (a hitch) at frame 120.
std::vector<int64_t> uneven_frames(size_t n) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(i == 120 ? 150000 : 33333 + static_cast<int64_t>((i * 7919) % 8001) - 4000);
  }
  return out;
}

// The first frame after whose motion a note of chart time t of the row has reached y, when the
// song starts on frame `start` (notes move from the frame after it).
int frame_reaching(const SongRow& row, int start, double t, double y,
                   const std::vector<int64_t>& us) {
  double at = -t * row.velocidad;
  for (int f = start + 1; f < static_cast<int>(us.size()); ++f) {
    at += row.velocidad * row.desired_fps / 1000000.0 * static_cast<double>(us[f - 1]);
    if (at >= y) return f;
  }
  return -1;
}

// The frame after whose motion a note of chart time t of the row stands nearest y.
int frame_nearest(const SongRow& row, int start, double t, double y,
                  const std::vector<int64_t>& us) {
  double at = -t * row.velocidad;
  int best = -1;
  double best_d = 1e18;
  for (int f = start + 1; f < static_cast<int>(us.size()); ++f) {
    at += row.velocidad * row.desired_fps / 1000000.0 * static_cast<double>(us[f - 1]);
    if (std::abs(at - y) < best_d) {
      best_d = std::abs(at - y);
      best = f;
    }
  }
  return best;
}

struct RunResult {
  uint64_t hash = 0;
  std::vector<std::string> trace;
  int count(std::string_view event) const {
    int n = 0;
    const std::string key = "\"event\":\"" + std::string(event) + "\"";
    for (const auto& l : trace) n += l.find(key) != std::string::npos;
    return n;
  }
};

// Runs the game as the command line does, for the given number of frames.
RunResult run_scripted(const std::string& name, TestGame& tg, const std::string& script,
                       int frames) {
  RunHash h(name);
  tg.enable_trace();
  Game& game = tg.make();
  ScriptInput input(parse_script(script, game.rt));
  game.extra_input = [&](InputFrame& in) { input.add_events(game.rt.frame_number(), game.rt, in); };
  HeadlessRenderer& r = tg.renderer();
  r.set_recording(true);
  game.start();
  for (int f = 0; f < frames && !game.rt.ended(); ++f) {
    step_frame(game);
    if (game.rt.drew_last_frame()) h.draw_calls(game.rt.frame_number(), r);
  }
  game.trace.flush();
  RunResult run;
  run.trace = tg.trace_lines();
  for (const auto& line : run.trace) h.json(line);
  h.json(make_report(game));
  run.hash = h.value();
  return run;
}

std::string test_name() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(Determinism, SongPlay) {
  // Song 4 (720 units a second): lone notes hit, two left to pass, a chord of lanes 1 and 2, a
  // close pair in lane 3, presses on empty lanes; then the results screen and song select.
  const SongRow& row = *find_song(4);
  const std::vector<int64_t> us = uneven_frames(900);
  TestGame tg({}, us, "determinism");
  tg.opts.seed = 7;
  tg.opts.start_song = 4;
  tg.write_chart(std::string(row.chart),
                 "bpm 120\nfirst_beat 30\n"
                 "1 30\n2 45\n3 60\n"       // hit, passes, hit
                 "1 80\n2 80\n"             // the chord
                 "3 100\n3 105\n"           // a close pair, untapped
                 "2 125\n1 140\n3 160\n");  // hit, hit, passes
  tg.song_length(4, 10);
  const double y = play::kButtonY - 10;
  auto at = [&](int t) { return std::to_string(frame_reaching(row, 1, t, y, us)); };
  const std::string script = "# lone notes\n" + at(30) + " tap 0 Cilindro\n" + at(60) +
                             " tap 1 Cilindro3\n" + at(125) + " tap 2 Cilindro2\n" + at(140) +
                             " tap 3 Cilindro\n"
                             "# the chord, two fingers in one frame\n" +
                             at(80) + " tap 0 Cilindro\n" + at(80) + " tap 1 Cilindro2\n" +
                             "# empty lanes\n" + at(45) + " tap 2 Cilindro3\n" +
                             "200 tap 3 Cilindro2\n"
                             "# results, then song select\n"
                             "720 tap 0 Menu\n";
  const RunResult run = run_scripted(test_name(), tg, script, 760);
  EXPECT_EQ(run.count("hit"), 6);
  EXPECT_EQ(run.count("miss"), 4);  // the close pair's lower note too
  EXPECT_EQ(run.count("shake"), 2);
  EXPECT_EQ(tg.rt().screen().name, "room1");
  constexpr uint64_t kExpected = 0x634f659b7ba4e437ULL;
  EXPECT_EQ(run.hash, kExpected) << "new hash 0x" << std::hex << run.hash
                                 << "; see the top of this file before updating it";
}

TEST(Determinism, TutorialPlay) {
  // From the title screen on a fresh save: Play starts the tutorial, its first note halts play,
  // a tap ends the halt (a hit: no shake), the rest pass, a late press shakes; the results
  // screen, then Menu.
  const SongRow& row = *find_song(100);
  const std::vector<int64_t> us = uneven_frames(1200);
  TestGame tg({}, us, "determinism");
  tg.opts.seed = 11;
  tg.write_chart(std::string(row.chart),
                 "bpm 90\nfirst_beat 55\n1 155\n2 155\n1 195\n2 235\n1 275\n1 55 tutorial\n");
  tg.song_length(100, 16);
  const std::string script =
      "1 tap 0 btn_play\n"
      "# the halt holds from about frame 120; the tap ends it\n"
      "170 tap 0 Cilindro\n"
      "# the chord at 155 passes; a press on lane 2 after its last note shakes\n"
      "400 tap 1 Cilindro2\n"
      "1000 tap 0 Menu\n";
  const RunResult run = run_scripted(test_name(), tg, script, 1040);
  EXPECT_EQ(run.count("hit"), 1);
  EXPECT_EQ(run.count("miss"), 5);
  EXPECT_EQ(run.count("shake"), 1);
  EXPECT_GE(run.count("audio.pause"), 40);  // both recordings, every halted frame
  EXPECT_EQ(tg.rt().screen().name, "room1");
  constexpr uint64_t kExpected = 0xcee251e0416a42eeULL;
  EXPECT_EQ(run.hash, kExpected) << "new hash 0x" << std::hex << run.hash
                                 << "; see the top of this file before updating it";
}

TEST(Determinism, DensePlayScoredAndGraded) {
  // Song 6 (600 units a second; a window of 120 ms on either side: Perfect within 40 ms, Great
  // within 80): a lane-1 stream 140 units apart, tapped early, late and on time, its sixth note
  // let pass while the next one is in the window; a lane-2 pair 100 units apart let pass; a
  // lane-3 burst 60 units apart whose first tap also takes the second note; a chord; an empty
  // press; then the results screen and song select. Each tap lands in the frame nearest its
  // target, within 11 units (18 ms) of it.
  const SongRow& row = *find_song(6);
  const std::vector<int64_t> us = uneven_frames(900);
  TestGame tg({}, us, "determinism");
  tg.opts.seed = 5;
  tg.opts.start_song = 6;
  std::string chart = "bpm 120\nfirst_beat 30\n";
  for (int k = 0; k < 16; ++k) chart += "1 " + std::to_string(30 + 7 * k) + "\n";
  chart += "2 40\n2 45\n3 60\n3 63\n3 66\n1 150\n3 150\n";
  tg.write_chart(std::string(row.chart), chart);
  tg.song_length(6, 10);
  auto at = [&](int t, double y) { return std::to_string(frame_nearest(row, 1, t, y, us)); };
  // Where each stream note is tapped: on the line (Perfect), 36 units early or late (60 ms:
  // Great), 60 units early (100 ms: Good); the sixth is let pass.
  constexpr double P = 720, GE = 684, GL = 756, OK = 660, PASS = -1;
  const double tap_y[] = {P, GE, OK, GL, P, PASS, P, P, GE, P, P, GL, P, OK, P, P};
  std::string script = "# the lane-1 stream\n";
  for (int k = 0; k < 16; ++k)
    if (tap_y[k] > 0) script += at(30 + 7 * k, tap_y[k]) + " tap 0 Cilindro\n";
  script += "# the burst, one tap for two notes\n" + at(60, P) + " tap 1 Cilindro3\n" +
            "# the chord\n" + at(150, P) + " tap 0 Cilindro\n" + at(150, P) + " tap 1 Cilindro3\n" +
            "# an empty press\n" + at(100, 300) + " tap 2 Cilindro2\n" + "700 tap 0 Menu\n";
  const RunResult run = run_scripted(test_name(), tg, script, 740);
  const ScoreSheet& s = tg.game->play.score;
  EXPECT_EQ(run.count("hit"), 19);  // 15 of the stream, 2 of the burst, the chord
  // The stream's sixth, the lane-2 pair (the lower one while the upper was in the window), the
  // burst's third.
  EXPECT_EQ(run.count("miss"), 4);
  EXPECT_EQ(s.misses, 4);
  EXPECT_EQ(run.count("shake"), 1);
  EXPECT_EQ(s.grades, (std::array<int, 3>{12, 4, 3}));
  // In time: two of the stream, a miss (the pair's lower note), one, a miss, two and the burst's
  // two, the misses of the stream's sixth and the burst's third, ten of the stream at 1x, the
  // chord at 2x: 520 + 880 + 400.
  EXPECT_EQ(s.max_combo(), 12);
  EXPECT_EQ(s.score, 1800);
  EXPECT_EQ(tg.rt().screen().name, "room1");
  constexpr uint64_t kExpected = 0x33ede8c9fd5d60a3ULL;
  EXPECT_EQ(run.hash, kExpected) << "new hash 0x" << std::hex << run.hash
                                 << "; see the top of this file before updating it";
}

TEST(Determinism, MenuVisit) {
  // Stored bests on both song-select pages; Play, the page arrows, the back key down to the end.
  TestGame tg({}, uneven_frames(200), "determinism");
  tg.opts.seed = 3;
  tg.write_save("[tutorial]\nhecho=1\n[4]\naciertos=100\n[9]\naciertos=306\n[1]\naciertos=64\n");
  const std::string script =
      "2 tap 0 btn_play\n"
      "20 tap 0 FlechaDerecha\n"
      "40 tap 0 FlechaIzquierda\n"
      "60 key back\n"
      "80 key back\n";
  const RunResult run = run_scripted(test_name(), tg, script, 200);
  EXPECT_TRUE(tg.rt().ended());
  EXPECT_EQ(run.count("screen"), 5);
  constexpr uint64_t kExpected = 0xb89e291a63c18ba9ULL;
  EXPECT_EQ(run.hash, kExpected) << "new hash 0x" << std::hex << run.hash
                                 << "; see the top of this file before updating it";
}

}  // namespace
}  // namespace tf
