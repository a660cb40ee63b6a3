// The progress file with many bests: one song-select page change (six thumbnails, each reading
// its best at the page's start) in the game, with 0 and 20 000 bests saved; read_anew adds the
// file read and parsed at each thumbnail, the work the store did before it kept the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/assembly.hpp"
#include "core/game.hpp"
#include "platform/headless/headless_platform.hpp"
#include "store/progress.hpp"

namespace {

namespace fs = std::filesystem;

// bests imported songs' bests in the file's layout, then the tutorial's flag and song 1's best.
fs::path save_folder(int bests) {
  const fs::path save =
      fs::temp_directory_path() / ("trifret-bench-bests-" + std::to_string(bests));
  fs::remove_all(save);
  fs::create_directories(save);
  std::ofstream out(save / tf::kProgressFile);
  char id[17];
  for (int i = 0; i < bests; ++i) {
    std::snprintf(id, sizeof id, "%016x", i * 2654435761u);
    out << "[song-" << id << ".expert]\naciertos=" << (i % 900 + 1) << "\n";
  }
  out << "[tutorial]\nhecho=1\n[1]\naciertos=120\n";
  return save;
}

void BM_SongSelectPageChange(benchmark::State& state) {
  const int bests = static_cast<int>(state.range(0));
  const bool read_anew = state.range(1) != 0;
  const fs::path save = save_folder(bests);
  state.counters["file_kb"] = static_cast<double>(fs::file_size(save / tf::kProgressFile)) / 1024.0;
  tf::HeadlessPlatform platform(save);
  tf::GameOptions options;
  options.assets_dir = fs::path(TRIFRET_SOURCE_DIR) / "assets";
  tf::Game game(platform, options);
  tf::assemble_game(game);
  game.start();
  game.rt.goto_screen("room1");
  game.frame(33333, {});
  bool first = true;
  for (auto _ : state) {
    game.rt.goto_screen(first ? "Menu2" : "room1");
    first = !first;
    game.frame(33333, {});
    if (read_anew) {
      // The work the store once added: the file read and parsed at each of the six thumbnails.
      for (int i = 0; i < 6; ++i) {
        tf::FileIniStore fresh(save);
        benchmark::DoNotOptimize(tf::read_best(fresh, 1.0));
      }
    }
  }
  state.counters["file_reads"] = benchmark::Counter(
      static_cast<double>(platform.file_ini().file_reads()), benchmark::Counter::kAvgIterations);
  fs::remove_all(save);
}
BENCHMARK(BM_SongSelectPageChange)
    ->ArgsProduct({{0, 20000}, {0, 1}})
    ->ArgNames({"bests", "read_anew"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
