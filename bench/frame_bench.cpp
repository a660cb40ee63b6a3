// What a frame costs by what is on the screen, and the first song start of a run:
// - a whole autoplayed headless play of a 50 000-note chart (the import bound; an expert part of
//   notes 50 ms apart over 42 minutes), as a separate process, against song 6's play in the same
//   run: both as times real time;
// - the longest frames of the window (needs a display: run under xvfb-run -s '-screen 0
//   1280x1024x24') around the first song start of a run, from title to song select to song 6, by
//   the window's own timing log: the song's first frames, and the title and song select's;
// - smooth motion: song 6's densest 10 s in the window at its display's rate (60 under Xvfb, 2
//   llvmpipe threads) by its timing log, seen by a display refreshing 60 times a second: how far
//   a disc steps from one refresh to the next against 10 units (600 a second), how many refreshes
//   show no new picture, the pictures' intervals, and how long a press waits for its picture;
// - pictures shown again between frames, offscreen at 2 threads, at song 6's densest passage,
//   each frame followed by one: pictures a second the renderer makes that way.
// Each is one run an iteration: min / median / max with --benchmark_repetitions=N. With
// TRIFRET_BENCH_BEFORE=<a trifret binary> (of the build before, say) each runs for that binary too,
// as .../before, so that a figure is a ratio measured in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "app/assembly.hpp"
#include "bench/bench_support.hpp"
#include "core/game.hpp"
#include "core/type_ids.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/offscreen/offscreen_platform.hpp"
#include "songs/catalogue.hpp"
#include "songs/song_start.hpp"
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
// ---- Smooth motion ----

// The frame of song 6 with the most notes and fret bars in view, found by a headless play.
int densest_frame() {
  static int best_frame = -1;
  if (best_frame >= 0) return best_frame;
  tf::HeadlessPlatform platform(fs::temp_directory_path() / "trifret-bench-dense");
  tf::GameOptions options;
  options.assets_dir = TRIFRET_ASSETS_DIR;
  tf::Game game(platform, options);
  tf::assemble_game(game);
  game.start();
  tf::IniciarCancion(game, *tf::find_song(6));
  game.frame(33333, {});  // enters the play screen
  int best = -1;
  for (int f = 1; f < 20000 && game.rt.screen().name == "room3"; ++f) {
    game.frame(33333, {});
    int in_view = 0;
    for (int type : {tf::kNota, tf::kNota2, tf::kNota3, tf::kTrasto}) {
      game.rt.for_each(type, [&](tf::Entity& e) { in_view += e.visible && e.y < 800; });
    }
    if (in_view >= best) {
      best = in_view;
      best_frame = f;
    }
  }
  return best_frame;
}

struct Shown {
  double at_us, present_us;  // the moment it shows; handed over
};

// The pictures of a timing log: its "shown" lines, or (a build that draws one picture a frame)
// each frame's start with the hand-over after it.
std::vector<Shown> shown_pictures(const fs::path& log, std::vector<double>& frame_starts) {
  std::ifstream in(log);
  std::vector<Shown> shown;
  std::vector<double> presents;
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    std::string key;
    l >> key;
    double a = 0, b = 0;
    if (key == "frame" && l >> a >> b) frame_starts.push_back(b);
    if (key == "present" && l >> a) presents.push_back(a);
    if (key == "shown" && l >> a >> b) shown.push_back({a, b});
  }
  if (shown.empty()) {
    for (double p : presents) {
      auto it = std::upper_bound(frame_starts.begin(), frame_starts.end(), p);
      if (it != frame_starts.begin()) shown.push_back({*(it - 1), p});
    }
  }
  return shown;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void BM_WindowSmoothMotionAtSong6Densest(benchmark::State& state, const std::string& game) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display (run under xvfb-run -s '-screen 0 1280x1024x24')");
    return;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  const int middle = short_mode() ? 200 : densest_frame();
  const int half = short_mode() ? 60 : 150;  // frames either side: 10 s in all
  const fs::path dir = fs::temp_directory_path() / "trifret-bench-smooth";
  constexpr double kUnitsPerSecond = 600, kRefreshUs = 1e6 / 60;
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int rc = run_process({game, "--assets", TRIFRET_ASSETS_DIR, "--save-dir",
                                (dir / "save").string(), "--start-song", "6", "--autoplay",
                                "--frames", std::to_string(middle + half + 2), "--timing-log",
                                (dir / "timing.log").string()});
    std::vector<double> starts;
    const std::vector<Shown> shown = shown_pictures(dir / "timing.log", starts);
    if (rc != 0 || middle < half || static_cast<int>(starts.size()) < middle + half + 1 ||
        shown.empty()) {
      state.SkipWithError("the window did not run");
      return;
    }
    const double from = starts[static_cast<size_t>(middle - half)];
    const double to = starts[static_cast<size_t>(middle + half)];
    // A display refreshing 60 times a second shows at each refresh the last picture handed over:
    // the disc's steps from refresh to refresh, with the display's refreshes at the window's
    // instants and, as a real display's clock would have it, at any other phase.
    const auto display = [&](double phase_us, std::vector<double>& steps, int& repeats) {
      size_t k = 0;
      double last_at = NAN;
      repeats = 0;
      for (double t = from + phase_us; t < to; t += kRefreshUs) {
        while (k + 1 < shown.size() && shown[k + 1].present_us <= t) ++k;
        const double at = shown[k].at_us;
        if (!std::isnan(last_at)) {
          steps.push_back(kUnitsPerSecond * (at - last_at) / 1e6);
          repeats += at == last_at;
        }
        last_at = at;
      }
    };
    std::vector<double> steps, intervals, waits;
    int repeats = 0;
    display(0, steps, repeats);
    const int refreshes = static_cast<int>(steps.size());
    const double ideal = kUnitsPerSecond * kRefreshUs / 1e6;
    const auto off_p99 = [&](const std::vector<double>& v) {
      std::vector<double> off;
      for (double x : v) off.push_back(std::abs(x - ideal));
      return quantile(off, 0.99);
    };
    double worst_phase_off = 0;
    int worst_phase_repeats = 0;
    for (double phase = 1000; phase < kRefreshUs; phase += 1000) {
      std::vector<double> v;
      int r = 0;
      display(phase, v, r);
      worst_phase_off = std::max(worst_phase_off, off_p99(v));
      worst_phase_repeats = std::max(worst_phase_repeats, r);
    }
    for (size_t i = 1; i < shown.size(); ++i) {
      if (shown[i].present_us >= from && shown[i].present_us < to)
        intervals.push_back((shown[i].present_us - shown[i - 1].present_us) / 1000);
    }
    // A press at any moment is taken by the next frame and seen in that frame's picture.
    for (double p = from; p < to; p += 997) {
      const auto next = std::lower_bound(starts.begin(), starts.end(), p);
      if (next == starts.end()) break;
      const auto pic = std::find_if(shown.begin(), shown.end(),
                                    [&](const Shown& s) { return s.at_us == *next; });
      if (pic != shown.end()) waits.push_back((pic->present_us - p) / 1000);
    }
    const auto [lo, hi] = std::minmax_element(steps.begin(), steps.end());
    double worst = 0;
    for (double x : steps) worst = std::max(worst, std::abs(x - ideal));
    state.SetIterationTime(quantile(intervals, 0.5) / 1000);
    state.counters["step_min_units"] = *lo;
    state.counters["step_max_units"] = *hi;
    state.counters["step_off_p99_units"] = off_p99(steps);
    state.counters["step_off_max_units"] = worst;
    state.counters["repeated_refreshes"] = repeats;
    state.counters["refreshes"] = refreshes;
    // The steps between new pictures alone (neither a repeat nor the step that catches up after
    // one): how smooth what is shown is, beside how often a picture comes late.
    std::vector<double> fresh;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i] != 0 && (i == 0 || steps[i - 1] != 0)) fresh.push_back(steps[i]);
    }
    state.counters["step_off_p99_units_new_pictures"] = off_p99(fresh);
    state.counters["step_off_p99_units_worst_phase"] = worst_phase_off;
    state.counters["repeated_refreshes_worst_phase"] = worst_phase_repeats;
    state.counters["pictures_a_second"] =
        static_cast<double>(intervals.size()) / ((to - from) / 1e6);
    state.counters["picture_ms_median"] = quantile(intervals, 0.5);
    state.counters["picture_ms_p99"] = quantile(intervals, 0.99);
    state.counters["press_to_picture_ms_median"] = quantile(waits, 0.5);
    state.counters["press_to_picture_ms_p99"] = quantile(waits, 0.99);
  }
}

// Each iteration one frame of an autoplayed play moving through song 6's densest passage and one
// picture of it shown again a sixtieth of a second on, offscreen, the GPU's work waited for.
void BM_LlvmpipeFrameAndPictureBetweenAtSong6Densest(benchmark::State& state, const std::string&) {
  setenv("LP_NUM_THREADS", "2", 0);
  const int target = short_mode() ? 200 : densest_frame();
  tf::OffscreenOptions o;
  o.assets_dir = TRIFRET_ASSETS_DIR;
  o.save_dir = fs::temp_directory_path() / "trifret-bench-between";
  std::unique_ptr<tf::OffscreenPlatform> platform;
  try {
    platform = std::make_unique<tf::OffscreenPlatform>(o);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  tf::GameOptions options;
  options.assets_dir = TRIFRET_ASSETS_DIR;
  options.autoplay = true;
  std::unique_ptr<tf::Game> game;
  int frame = 0;
  const auto restart = [&] {
    game.reset();
    game = std::make_unique<tf::Game>(*platform, options);
    tf::assemble_game(*game);
    game->start();
    tf::IniciarCancion(*game, *tf::find_song(6));
    for (frame = 0; frame < target - 45; ++frame) game->frame(33333, {});
  };
  restart();
  tf::GlRenderer& r = platform->gl_renderer();
  double between_s = 0;
  int pictures = 0;
  for (auto _ : state) {
    if (frame >= target + 45) {
      state.PauseTiming();
      restart();
      state.ResumeTiming();
    }
    game->frame(33333, {});
    r.end_frame();
    ++frame;
    const auto t0 = std::chrono::steady_clock::now();
    pictures += r.present_moved(1.0 / 60) ? 1 : 0;
    platform->finish();
    between_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["pictures_a_second"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["picture_between_ms"] =
      pictures > 0 ? 1000 * between_s / pictures : std::numeric_limits<double>::quiet_NaN();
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
  add("BM_WindowSmoothMotionAtSong6Densest", BM_WindowSmoothMotionAtSong6Densest);
  benchmark::RegisterBenchmark("BM_LlvmpipeFrameAndPictureBetweenAtSong6Densest",
                               [](benchmark::State& st) {
                                 BM_LlvmpipeFrameAndPictureBetweenAtSong6Densest(st, this_game());
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Apply(min_median_max);
  return true;
}();

}  // namespace
