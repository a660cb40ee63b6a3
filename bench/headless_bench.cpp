// Headless speed: a whole autoplayed play of song 6 as a separate process, and one play-screen
// frame (update and draw submission) with all of song 6's notes alive.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/assembly.hpp"
#include "core/game.hpp"
#include "platform/headless/headless_platform.hpp"
#include "songs/catalogue.hpp"
#include "songs/song_start.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int run_process(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_WholeAutoplayedPlayOfSong6(benchmark::State& state) {
  const fs::path assets = TRIFRET_ASSETS_DIR;
  if (!fs::exists(assets / "sounds" / "slot14.ogg")) {
    state.SkipWithError("song 6's recordings are not generated");
    return;
  }
  const fs::path save = fs::temp_directory_path() / "trifret-bench-save";
  for (auto _ : state) {
    fs::remove_all(save);
    const int rc = run_process({std::string(TRIFRET_BINARY_DIR) + "/trifret", "--headless",
                                "--start-song", "6", "--autoplay", "--until", "RoomResumen",
                                "--save-dir", save.string(), "--assets", assets.string()});
    if (rc != 0) state.SkipWithError("trifret failed");
  }
  const double song_s = tf::arrival_seconds(*tf::find_song(6), 3155) + 3;
  state.counters["x_real_time"] =
      benchmark::Counter(song_s, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WholeAutoplayedPlayOfSong6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlayFrameWithSong6Notes(benchmark::State& state) {
  const fs::path save = fs::temp_directory_path() / "trifret-bench-frame";
  tf::HeadlessPlatform platform(save);
  tf::GameOptions options;
  options.assets_dir = fs::path(TRIFRET_SOURCE_DIR) / "assets";
  tf::Game game(platform, options);
  tf::assemble_game(game);
  const tf::SongRow& row = *tf::find_song(6);
  platform.headless_audio().set_length_us(row.pista, 3600000000LL);
  platform.headless_audio().set_length_us(row.guitarras, 3600000000LL);
  game.start();
  tf::IniciarCancion(game, row);
  game.frame(33333, {});
  // Hold play as the tutorial halt does, so every iteration sees all 566 notes and no fret bars
  // pile up.
  game.G.pause = 1;
  for (auto _ : state) {
    game.frame(33333, {});
  }
  state.counters["notes"] = static_cast<double>(
      game.rt.count(tf::kNota) + game.rt.count(tf::kNota2) + game.rt.count(tf::kNota3));
}
BENCHMARK(BM_PlayFrameWithSong6Notes)->Unit(benchmark::kMicrosecond);

}  // namespace
