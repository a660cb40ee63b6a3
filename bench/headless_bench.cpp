// Headless speed: a whole autoplayed play of song 6 as a separate process, and one frame of the
// frame loop (update and draw submission) of an autoplayed play of song 6, moving.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/assembly.hpp"
#include "bench/bench_support.hpp"
#include "core/frame_loop.hpp"
#include "core/game.hpp"
#include "platform/headless/headless_platform.hpp"
#include "songs/catalogue.hpp"
#include "songs/song_start.hpp"

namespace {

namespace fs = std::filesystem;
using tf::bench::run_process;

void BM_WholeAutoplayedPlayOfSong6(benchmark::State& state) {
  const fs::path assets = TRIFRET_ASSETS_DIR;
  if (!fs::exists(assets / "sounds" / "slot14.ogg")) {
    state.SkipWithError("song 6's recordings are not generated");
    return;
  }
  const fs::path save = fs::temp_directory_path() / "trifret-bench-save";
  double cpu_s = 0;
  for (auto _ : state) {
    fs::remove_all(save);
    rusage usage{};
    const int rc = run_process({std::string(TRIFRET_BINARY_DIR) + "/trifret", "--headless",
                                "--start-song", "6", "--autoplay", "--until", "RoomResumen",
                                "--save-dir", save.string(), "--assets", assets.string()},
                               &usage);
    cpu_s += tf::bench::cpu_seconds(usage);
    if (rc != 0) {
      state.SkipWithError("trifret failed");
      break;
    }
  }
  const double song_s = tf::arrival_seconds(*tf::find_song(6), 3155) + 3;
  state.counters["x_real_time"] =
      benchmark::Counter(song_s, benchmark::Counter::kIsIterationInvariantRate);
  // The same against the process's own CPU time, which a busy machine disturbs less.
  if (cpu_s > 0) {
    state.counters["x_real_time_cpu"] = song_s * static_cast<double>(state.iterations()) / cpu_s;
  }
}
BENCHMARK(BM_WholeAutoplayedPlayOfSong6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The play moves as a player's does: the notes come down, autoplay hits them, the recordings run
// to their real ends. Each iteration is one step of the frame loop; a play that has ended is
// started again outside the timing, so every frame measured is a frame of the song.
void BM_PlayFrameSong6Autoplay(benchmark::State& state) {
  const fs::path assets = TRIFRET_ASSETS_DIR;
  if (!fs::exists(assets / "sounds" / "slot14.ogg")) {
    state.SkipWithError("song 6's recordings are not generated");
    return;
  }
  const fs::path save = fs::temp_directory_path() / "trifret-bench-frame";
  std::unique_ptr<tf::HeadlessPlatform> platform;
  std::unique_ptr<tf::Game> game;
  const auto start_play = [&] {
    game.reset();
    fs::remove_all(save);
    platform = std::make_unique<tf::HeadlessPlatform>(save);
    tf::GameOptions options;
    options.assets_dir = assets;
    options.start_song = 6;
    options.autoplay = true;
    game = std::make_unique<tf::Game>(*platform, options);
    tf::assemble_game(*game);
    game->start();
    tf::step_frame(*game);
    return game->rt.screen().name == "room3";
  };
  if (!start_play()) {
    state.SkipWithError("song 6 did not start");
    return;
  }
  int64_t plays = 0, frames = 0;
  double hits = 0;
  for (auto _ : state) {
    tf::step_frame(*game);
    ++frames;
    if (game->rt.screen().name != "room3") {
      state.PauseTiming();
      ++plays;
      hits += game->G.ContadorAciertos;
      start_play();
      state.ResumeTiming();
    }
  }
  // Whole plays only: a part-play's hits say nothing.
  state.counters["plays"] = static_cast<double>(plays);
  state.counters["hits_per_play"] = plays ? hits / static_cast<double>(plays) : 0;
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_PlayFrameSong6Autoplay)->Unit(benchmark::kMicrosecond);

}  // namespace
