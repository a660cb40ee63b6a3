// What a frame costs by what is on the screen, and the first song start of a run:
// - a whole autoplayed headless play of a 50 000-note chart (the import bound; an expert part of
//   notes 50 ms apart over 42 minutes), as a separate process, against song 6's play in the same
//   run: both as times real time;
// - the longest frames of the window (needs a display: run under xvfb-run -s '-screen 0
//   1280x1024x24') around the first song start of a run, from title to song select to song 6, by
//   the window's own timing log: the song's first frames, and the title and song select's.
// Each is one run an iteration: min / median / max with --benchmark_repetitions=N. With
// TRIFRET_BENCH_BEFORE=<a trifret binary> (of the build before, say) each runs for that binary too,
// as .../before, so that a figure is a ratio measured in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "songs/catalogue.hpp"
#include "tests/songs/song_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using tf::bench::run_process;
using tf::bench::short_mode;

// In the short mode a play stops after this many frames (of 1/30 s), and each benchmark runs once.
constexpr int kShortFrames = 900;

std::string this_game() {
  return std::string(TRIFRET_BINARY_DIR) + "/trifret";
}

void min_median_max(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
     return *std::min_element(v.begin(), v.end());
   })->ComputeStatistics("max", [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
  });
}

// ---- Cost by what is on the screen ----

constexpr int kCrowdNotes = 50000;
constexpr double kCrowdSpacingS = 0.05;
constexpr double kCrowdFirstS = 2;
constexpr double kCrowdLengthS = kCrowdFirstS + kCrowdNotes * kCrowdSpacingS + 8;

// notes.chart at 120 beats a minute, 480 ticks a beat: 48 ticks are 50 ms. Frets 0, 2 and 4 fold
// to lanes 1, 2 and 3, so each lane has a note every 150 ms and none merges.
fs::path crowd_song() {
  const fs::path dir = fs::temp_directory_path() / "trifret-bench-crowd";
  if (fs::exists(dir / "notes.chart")) return dir;
  fs::create_directories(dir);
  std::ostringstream chart;
  chart << "[Song]\n{\n  Name = \"Crowd\"\n  Resolution = 480\n  Offset = 0\n}\n"
        << "[SyncTrack]\n{\n  0 = B 120000\n}\n[ExpertSingle]\n{\n";
  for (int i = 0; i < kCrowdNotes; ++i)
    chart << "  " << static_cast<long>(960 * kCrowdFirstS) + 48L * i << " = N " << (i % 3) * 2
          << " 0\n";
  chart << "}\n";
  tf::test::write_text(dir / "notes.chart", chart.str());
  tf::test::write_text(dir / "song.ini", "[song]\nname = Crowd\nartist = Bench\n");
  tf::test::write_stand_in_ogg(dir / "song.ogg", kCrowdLengthS);
  tf::test::write_stand_in_ogg(dir / "guitar.ogg", kCrowdLengthS);
  return dir;
}

// A whole play (in the short mode its first half minute), as times real time.
void headless_play(benchmark::State& state, const std::string& game, std::vector<std::string> song,
                   double seconds) {
  const fs::path save = fs::temp_directory_path() / "trifret-bench-crowd-save";
  if (short_mode()) {
    song.insert(song.end(), {"--frames", std::to_string(kShortFrames)});
    seconds = kShortFrames / 30.0;
  }
  for (auto _ : state) {
    fs::remove_all(save);
    std::vector<std::string> args = {game,         "--headless",  "--assets",   TRIFRET_ASSETS_DIR,
                                     "--save-dir", save.string(), "--autoplay", "--until",
                                     "RoomResumen"};
    args.insert(args.end(), song.begin(), song.end());
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = run_process(args);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) {
      state.SkipWithError("trifret failed");
      return;
    }
    state.SetIterationTime(wall);
    state.counters["x_real_time"] = seconds / wall;
  }
}

void BM_HeadlessPlayOf50000Notes(benchmark::State& state, const std::string& game) {
  headless_play(state, game, {"--start-song", crowd_song().string(), "--difficulty", "expert"},
                kCrowdLengthS);
}

void BM_HeadlessPlayOfSong6(benchmark::State& state, const std::string& game) {
  if (!fs::exists(fs::path(TRIFRET_ASSETS_DIR) / "sounds" / "slot14.ogg")) {
    state.SkipWithError("song 6's recordings are not generated");
    return;
  }
  // Its backing ends 3 s after the last note reaches the line.
  headless_play(state, game, {"--start-song", "6"},
                tf::arrival_seconds(*tf::find_song(6), 3155) + 3);
}

// ---- The first song start of a run ----

// Frame durations of a timing log, in ms: entry k is frame k+1's.
std::vector<double> frame_ms(const fs::path& log) {
  std::ifstream in(log);
  std::string word;
  std::vector<double> starts;
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    size_t n = 0;
    double at = 0;
    if (l >> word && word == "frame" && l >> n >> at) starts.push_back(at);
  }
  std::vector<double> out;
  for (size_t k = 1; k < starts.size(); ++k) out.push_back((starts[k] - starts[k - 1]) / 1000);
  return out;
}

void BM_WindowFirstSongStart(benchmark::State& state, const std::string& game) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display (run under xvfb-run -s '-screen 0 1280x1024x24')");
    return;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  const fs::path dir = fs::temp_directory_path() / "trifret-bench-start";
  // Play goes to song select (the tutorial is done); song 6 starts at frame 60.
  constexpr int kTapPlay = 30, kTapSong = 60;
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir / "save");
    tf::test::write_text(dir / "save" / "Canciones.ini", "[tutorial]\nhecho=1\n");
    tf::test::write_text(dir / "input.txt", std::to_string(kTapPlay) + " tap 0 btn_play\n" +
                                                std::to_string(kTapSong) + " tap 0 Miniatura6\n");
    const int rc =
        run_process({game, "--assets", TRIFRET_ASSETS_DIR, "--save-dir", (dir / "save").string(),
                     "--input", (dir / "input.txt").string(), "--frames",
                     std::to_string(kTapSong + 60), "--timing-log", (dir / "timing.log").string()});
    const std::vector<double> ms = frame_ms(dir / "timing.log");
    if (rc != 0 || ms.size() < kTapSong + 30) {
      state.SkipWithError("the window did not run");
      return;
    }
    // The song starts with the tap's release, the frame after it.
    const auto longest = [&](size_t from, size_t to) {
      return *std::max_element(ms.begin() + static_cast<std::ptrdiff_t>(from),
                               ms.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const double start = longest(kTapSong - 1, kTapSong + 30);
    state.SetIterationTime(start / 1000);
    state.counters["song_start_ms"] = start;
    state.counters["menus_ms"] = longest(1, kTapSong - 1);
    state.counters["first_frame_ms"] = ms[0];
  }
}
template <typename F>
void add(const std::string& name, F f) {
  const auto one = [&](const std::string& which, const std::string& game) {
    benchmark::RegisterBenchmark((name + "/" + which).c_str(),
                                 [f, game](benchmark::State& s) { f(s, game); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Apply(min_median_max);
  };
  one("now", this_game());
  if (const char* before = std::getenv("TRIFRET_BENCH_BEFORE"); before && *before)
    one("before", before);
}

[[maybe_unused]] const bool kAdded = [] {
  add("BM_HeadlessPlayOf50000Notes", BM_HeadlessPlayOf50000Notes);
  add("BM_HeadlessPlayOfSong6", BM_HeadlessPlayOfSong6);
  add("BM_WindowFirstSongStart", BM_WindowFirstSongStart);
  return true;
}();

}  // namespace
