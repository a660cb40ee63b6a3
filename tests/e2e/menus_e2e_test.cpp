// End to end through the real trifret binary, headless, from the title screen on a fresh save
// folder, driven only by scripted taps on entities and the back key: the tutorial and its halt,
// song select, a song played to its results screen, a retry of it, the new best on its thumbnail,
// and the quit button. Checked through the run's JSON report and trace.
//
// The script's frame numbers are worked out from the catalogue, the charts and the lengths of the
// recordings in the assets folder, so the test follows the content as it is built.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/sounds.hpp"
#include "gameplay/play_layout.hpp"
#include "platform/common/ogg_length.hpp"
#include "songs/catalogue.hpp"
#include "songs/chart.hpp"
#include "tests/e2e/json_reader.hpp"
#include "tests/support/test_game.hpp"

namespace tf::test {
namespace {

namespace fs = std::filesystem;

const fs::path kBinary = fs::path(TRIFRET_BINARY_DIR) / "trifret";
const fs::path kAssets = TRIFRET_ASSETS_DIR;
constexpr int kSong = 2;  // on song-select page 1, started by a press on Miniatura2
constexpr double kMenuFps = 30;

int64_t frame_us(double fps) {
  return std::llround(1000000.0 / fps);
}

// Frames after a play screen's entry at which a note of chart time t has moved to y, as the notes
// move: velocidad x frame factor added once per frame.
struct Motion {
  double velocidad, step;
  explicit Motion(const SongRow& row)
      : velocidad(row.velocidad),
        step(row.velocidad *
             (row.desired_fps / 1000000.0 * static_cast<double>(frame_us(row.play_fps)))) {}
  double y_at(int t, int k) const {
    double y = -(t * velocidad);
    for (int i = 0; i < k; ++i) y += step;
    return y;
  }
};

// A lane button takes a press as a hit while the note's centre is inside the window; the tutorial
// note halts play once its centre passes the window's far end.
bool in_window(double y) {
  return y > play::kWindowStart && y < play::kWindowEnd;
}

struct Tap {
  int k;  // frames after the play screen's entry
  const char* judge;
};

// Taps for isolated notes of the song (no other note of its lane in the window at that frame),
// at least three frames apart, each at the frame its note is nearest the hit line.
std::vector<Tap> hit_taps(const SongRow& row, const Chart& chart, size_t count) {
  static const char* kJudges[] = {"Cilindro", "Cilindro2", "Cilindro3"};
  const Motion m(row);
  std::vector<std::pair<int, const ChartEntry*>> order;
  for (const ChartEntry& e : chart.entries) {
    order.emplace_back(static_cast<int>(std::lround((720 + e.t * m.velocidad) / m.step)), &e);
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Tap> taps;
  int last = -100;
  for (const auto& [k, e] : order) {
    if (taps.size() == count) break;
    if (k < last + 3 || !in_window(m.y_at(e->t, k))) continue;
    bool alone = true;
    for (const ChartEntry& o : chart.entries) {
      if (&o != e && o.lane == e->lane && in_window(m.y_at(o.t, k))) alone = false;
    }
    if (!alone) continue;
    taps.push_back({k, kJudges[e->lane - 1]});
    last = k;
  }
  return taps;
}

// A path as one word for the shell.
std::string shell_word(const fs::path& p) {
  std::string w = "'";
  w += p.string();
  w += "'";
  return w;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class MenusEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kBinary)) GTEST_SKIP() << "no trifret binary at " << kBinary;
    for (int song : {kSong, 100}) {
      const SongRow& row = *find_song(song);
      for (int slot : {row.pista, row.guitarras}) {
        if (ogg_vorbis_length_us(kAssets / sound_file(slot)) <= 0) {
          GTEST_SKIP() << "no recording " << sound_file(slot) << " in " << kAssets
                       << " (the build makes them once the music is in)";
        }
      }
    }
  }
  // TRIFRET_KEEP_E2E=1 keeps the run's script, trace and report in the temporary folder.
  void TearDown() override {
    std::error_code ec;
    if (!std::getenv("TRIFRET_KEEP_E2E")) fs::remove_all(dir, ec);
  }

  // Runs the binary on a fresh save folder; returns the report.
  JsonValue run(const std::string& tag, const std::string& script, const std::string& extra,
                std::vector<JsonValue>* trace) {
    const fs::path save = dir / (tag + "-save");
    const fs::path input = dir / (tag + "-input.txt");
    const fs::path report = dir / (tag + "-report.json");
    const fs::path trace_file = dir / (tag + "-trace.jsonl");
    std::ofstream(input) << script;
    std::string cmd = shell_word(kBinary);
    cmd += " --headless --assets " + shell_word(kAssets);
    cmd += " --save-dir " + shell_word(save);
    cmd += " --input " + shell_word(input);
    cmd += " --report " + shell_word(report);
    cmd += " " + extra;
    if (trace) cmd += " --trace " + shell_word(trace_file);
    cmd += " 2>" + shell_word(dir / (tag + "-stderr.txt"));
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(status, 0) << cmd << "\n" << read_file(dir / (tag + "-stderr.txt"));
    if (trace) {
      std::istringstream lines(read_file(trace_file));
      for (std::string line; std::getline(lines, line);) {
        bool ok = false;
        trace->push_back(parse_json(line, &ok));
        EXPECT_TRUE(ok) << line;
      }
    }
    bool ok = false;
    JsonValue r = parse_json(read_file(report), &ok);
    EXPECT_TRUE(ok) << read_file(report);
    return r;
  }

  fs::path dir = temp_dir("e2e");
};

// Events of the trace with the given name, optionally only those of one frame.
std::vector<const JsonValue*> events(const std::vector<JsonValue>& trace, std::string_view name,
                                     int frame = -1) {
  std::vector<const JsonValue*> out;
  for (const JsonValue& e : trace) {
    if (e["event"].str == name && (frame < 0 || e["frame"].num == frame)) out.push_back(&e);
  }
  return out;
}

int count_sound(const std::vector<JsonValue>& trace, std::string_view sound, int frame) {
  int n = 0;
  for (const JsonValue* e : events(trace, "audio.play", frame)) n += e->get("sound")->str == sound;
  return n;
}

int hits_between(const std::vector<JsonValue>& trace, int from, int to) {
  int n = 0;
  for (const JsonValue* e : events(trace, "hit")) {
    n += e->get("frame")->num > from && e->get("frame")->num <= to;
  }
  return n;
}

const JsonValue* entity(const JsonValue& report, std::string_view type) {
  for (const JsonValue& e : report["entities"].items) {
    if (e["type"].str == type) return &e;
  }
  return nullptr;
}

TEST_F(MenusEndToEnd, TutorialSongSelectPlayRetryNewBestAndQuit) {
  const SongRow& tutorial = *find_song(100);
  const SongRow& song = *find_song(kSong);
  ASSERT_EQ(frame_us(song.play_fps), frame_us(kMenuFps));  // one frame length for the whole run
  const auto tutorial_chart = load_chart(kAssets / "charts" / std::string(tutorial.chart), nullptr);
  const auto song_chart = load_chart(kAssets / "charts" / std::string(song.chart), nullptr);
  ASSERT_TRUE(tutorial_chart && song_chart);

  // The tutorial's halting note: the frame after the play screen's entry at which it halts play.
  int halting_t = -1;
  for (const ChartEntry& e : tutorial_chart->entries) {
    if (e.tutorial) halting_t = e.t;
  }
  ASSERT_GE(halting_t, 0);
  int k_halt = 1;
  while (!(Motion(tutorial).y_at(halting_t, k_halt) > play::kWindowStart)) ++k_halt;

  // The song ends in the frame in which its backing track has run its whole length.
  const int64_t length = ogg_vorbis_length_us(kAssets / sound_file(song.pista));
  const int K = static_cast<int>((length + frame_us(song.play_fps) - 1) / frame_us(song.play_fps));
  const std::vector<Tap> taps = hit_taps(song, *song_chart, 6);
  ASSERT_EQ(taps.size(), 6u);
  ASSERT_LT(taps.back().k, K);
  const size_t first_play_taps = 3;

  // The schedule, in frames of the run (the first frame is 1).
  const int T0 = 2;           // Play released: the tutorial's play screen entered
  const int H = T0 + k_halt;  // the halt
  const int R = H + 30;       // the halting note tapped
  const int B = R + 10;       // back key: title screen
  const int S = B + 4;        // Play released: song select
  const int P1 = B + 6;       // Miniatura2 pressed: the song's play screen
  const int E1 = P1 + K;      // results
  const int W = 140;          // frames on each results screen: its interstitial comes and goes
  const int P2 = E1 + W + 1;  // recargar released
  const int E2 = P2 + K;      // results
  const int M = E2 + W + 1;   // Menu released: song select
  const int P3 = M + 5;       // Miniatura2 pressed again; no notes tapped this time
  const int E3 = P3 + K;      // results
  const int Q = E3 + W + 1;   // Cerrar released

  // The song starts on the press; the pointer is lifted on the play screen, where the thumbnail is
  // gone, at the point it went down (clear of the lane buttons).
  const std::string lift = "360,205";
  std::ostringstream s;
  s << "# generated by " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << "\n"
    << 1 << " tap 0 btn_play\n"
    << R << " tap 0 Cilindro\n"
    << B << " key back\n"
    << B + 3 << " tap 0 btn_play\n"
    << P1 << " down 0 Miniatura2\n"
    << P1 + 1 << " up 0 " << lift << "\n";
  for (size_t i = 0; i < first_play_taps; ++i)
    s << P1 + taps[i].k << " tap 0 " << taps[i].judge << "\n";
  s << E1 + W << " tap 0 recargar\n";
  for (const Tap& tap : taps) s << P2 + tap.k << " tap 0 " << tap.judge << "\n";
  s << E2 + W << " tap 0 Menu\n"
    << P3 << " down 0 Miniatura2\n"
    << P3 + 1 << " up 0 " << lift << "\n"
    << E3 + W << " tap 0 Cerrar\n";
  const std::string script = s.str();

  // The run up to song select after Menu: the thumbnail shows the new best.
  const JsonValue at_menu = run("menu", script, "--frames " + std::to_string(M + 1), nullptr);
  EXPECT_EQ(at_menu["screen"].str, "room1");
  const JsonValue* thumb = entity(at_menu, "Miniatura2");
  ASSERT_NE(thumb, nullptr);
  const double best = static_cast<double>(taps.size());
  EXPECT_EQ((*thumb)["fields"]["avance"].num, best);
  EXPECT_DOUBLE_EQ((*thumb)["fields"]["avanceBarra"].num, 200.0 / song.notas * best);
  EXPECT_EQ(at_menu["progress"]["2/aciertos"].num, best);

  // The whole run, to the quit button.
  std::vector<JsonValue> trace;
  const JsonValue end = run("full", script, "", &trace);
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(end["ended"].b);
  EXPECT_EQ(end["frames"].num, Q);

  // Every screen change, in order and at its frame.
  struct Change {
    int frame;
    const char* from;
    const char* to;
  };
  const std::vector<Change> expected = {
      {0, "", "room0"},
      {T0, "room0", "room3"},
      {B, "room3", "room0"},
      {S, "room0", "room1"},
      {P1, "room1", "room3"},
      {E1, "room3", "RoomResumen"},
      {P2, "RoomResumen", "room3"},
      {E2, "room3", "RoomResumen"},
      {M, "RoomResumen", "room1"},
      {P3, "room1", "room3"},
      {E3, "room3", "RoomResumen"},
  };
  const auto changes = events(trace, "screen");
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*changes[i])["frame"].num, expected[i].frame) << i;
    EXPECT_EQ((*changes[i])["from"].str, expected[i].from) << i;
    EXPECT_EQ((*changes[i])["to"].str, expected[i].to) << i;
  }

  // Play starts the tutorial with two clicks in one frame.
  EXPECT_EQ(count_sound(trace, "snd_Play", T0), 2);
  EXPECT_EQ(count_sound(trace, sound_name(tutorial.pista), T0), 1);
  // It halts at its first note, both recordings paused, until the tap on Cilindro hits it.
  const auto pauses = events(trace, "audio.pause");
  ASSERT_FALSE(pauses.empty());
  EXPECT_EQ((*pauses.front())["frame"].num, H);
  EXPECT_EQ(events(trace, "audio.resume_all", R).size(), 1u);
  const auto tutorial_hits = events(trace, "hit", R);
  ASSERT_EQ(tutorial_hits.size(), 1u);
  EXPECT_EQ((*tutorial_hits[0])["note"].str, "NotaTutorial");
  EXPECT_EQ(events(trace, "audio.resume_all").size(), 1u);
  // The back key left it, recorded as played: Play then opens song select with one click.
  bool flag_written = false;
  for (const JsonValue* w : events(trace, "ini.write", B)) {
    flag_written = flag_written || ((*w)["section"].str == "tutorial" && (*w)["value"].num == 1);
  }
  EXPECT_TRUE(flag_written);
  EXPECT_EQ(count_sound(trace, "snd_Play", S), 1);

  // The thumbnail started the song: one click, both recordings.
  EXPECT_EQ(count_sound(trace, "snd_Play", P1), 1);
  EXPECT_EQ(count_sound(trace, sound_name(song.pista), P1), 1);
  EXPECT_EQ(count_sound(trace, sound_name(song.guitarras), P1), 1);
  EXPECT_EQ(hits_between(trace, P1, E1), static_cast<int>(first_play_taps));
  // Retry: only snd_next, and the same song's recordings from the start.
  EXPECT_EQ(count_sound(trace, "snd_next", P2), 1);
  EXPECT_EQ(count_sound(trace, "snd_Play", P2), 0);
  EXPECT_EQ(count_sound(trace, sound_name(song.pista), P2), 1);
  EXPECT_EQ(count_sound(trace, sound_name(song.guitarras), P2), 1);
  EXPECT_EQ(hits_between(trace, P2, E2), static_cast<int>(taps.size()));
  EXPECT_EQ(hits_between(trace, P3, E3), 0);
  EXPECT_EQ(count_sound(trace, "snd_next", Q), 1);

  // Advertisements: initialised and loading from the title screen before anything else asks;
  // one interstitial shown on each results screen and none in between, the banner kept centred.
  const auto inits = events(trace, "ads.init");
  ASSERT_FALSE(inits.empty());
  EXPECT_EQ((*inits[0])["frame"].num, 0);
  const auto shows = events(trace, "ads.show_interstitial");
  const auto closes = events(trace, "ads.interstitial_close");
  ASSERT_EQ(shows.size(), 3u);
  ASSERT_EQ(closes.size(), 3u);
  const int results[] = {E1, E2, E3};
  for (int i = 0; i < 3; ++i) {
    // Once the bar has grown (a few frames for a few hits) and a second has passed, for three
    // seconds.
    EXPECT_GT((*shows[i])["frame"].num, results[i] + 30);
    EXPECT_LT((*shows[i])["frame"].num, results[i] + 45);
    const int64_t shown_frames = (3000000 + frame_us(kMenuFps) - 1) / frame_us(kMenuFps);
    EXPECT_EQ((*closes[i])["frame"].num, (*shows[i])["frame"].num + shown_frames);
    EXPECT_EQ((*closes[i])["by"].str, "time");
  }
  for (const JsonValue* m : events(trace, "ads.move_banner", S + 1)) {
    EXPECT_EQ((*m)["x"].num, 80);
    EXPECT_EQ((*m)["y"].num, 0);
  }

  // What the save folder holds at the end.
  EXPECT_EQ(end["progress"]["2/aciertos"].num, best);
  EXPECT_EQ(end["progress"]["tutorial/hecho"].num, 1);
  EXPECT_EQ(end["progress"]["100/aciertos"].num, 1);
}

// The results screen's interstitial, through the binary: it shows once the bar has grown, and while
// it shows no tap reaches what lies under it, not even on its own box; its close control closes
// it, and then the screen answers again. A retry made before it shows leaves none over the play.
TEST_F(MenusEndToEnd, TheInterstitialIsModalAndNeverStandsOverAPlay) {
  const std::string song = "--start-song " + std::to_string(kSong);
  const JsonValue first = run("results", "", song + " --until RoomResumen", nullptr);
  ASSERT_EQ(first["screen"].str, "RoomResumen");
  const int E = static_cast<int>(first["frames"].num);

  // No hits: the bar is grown at once, and the interstitial shows about a second later.
  std::ostringstream s;
  s << E + 45 << " tap 0 recargar\n"
    << E + 50 << " tap 0 Menu\n"
    << E + 55 << " tap 0 Cerrar\n"
    << E + 60 << " tap 0 240,400\n"  // the house interstitial's own box
    << E + 75 << " tap 0 452,28\n"   // its close control
    << E + 85 << " tap 0 Menu\n";
  const JsonValue under =
      run("under", s.str(), song + " --frames " + std::to_string(E + 70), nullptr);
  EXPECT_EQ(under["screen"].str, "RoomResumen");
  EXPECT_FALSE(under["ended"].b);
  EXPECT_TRUE(under["ads"]["interstitial_showing"].b);

  std::vector<JsonValue> trace;
  const JsonValue after =
      run("closed", s.str(), song + " --frames " + std::to_string(E + 90), &trace);
  EXPECT_EQ(after["screen"].str, "room1");
  EXPECT_FALSE(after["ads"]["interstitial_showing"].b);
  const auto opened = events(trace, "ads.interstitial_open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_GT((*opened[0])["frame"].num, E);
  EXPECT_LT((*opened[0])["frame"].num, E + 45);
  const auto closed = events(trace, "ads.interstitial_close");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ((*closed[0])["frame"].num, E + 76);
  EXPECT_EQ((*closed[0])["by"].str, "input");
  // The taps under it played no click and changed no screen: only the last one did.
  const auto clicks = events(trace, "audio.play");
  ASSERT_FALSE(clicks.empty());
  EXPECT_EQ((*clicks.back())["sound"].str, "snd_next");
  EXPECT_EQ((*clicks.back())["frame"].num, E + 86);
  EXPECT_EQ(count_sound(trace, "snd_next", -1), 1);
  const auto changes = events(trace, "screen");
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ((*changes.back())["frame"].num, E + 86);
  EXPECT_EQ((*changes[changes.size() - 2])["to"].str, "RoomResumen");

  // A fast retry: the play is on before the interstitial shows, and none shows over it.
  const std::string retry = std::to_string(E + 5) + " tap 0 recargar\n";
  for (int at : {E + 10, E + 40, E + 130}) {
    SCOPED_TRACE(at - E);
    const JsonValue play = run("retry", retry, song + " --frames " + std::to_string(at), nullptr);
    EXPECT_EQ(play["screen"].str, "room3");
    EXPECT_FALSE(play["ads"]["interstitial_showing"].b);
  }
}

}  // namespace
}  // namespace tf::test
