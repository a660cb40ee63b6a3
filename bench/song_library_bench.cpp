// A library of thousands of songs: libraries of 10, 100, 1000 and 5000 song folders, variants of
// the Debian packages' songs (fretsonfire-songs-sectoid and -muldjord) made in a temporary folder
// (each with a chart of its own, so that none is a copy of another; recordings and labels linked,
// not copied). Measured:
//
//   BM_TitleScreen/N/M      a whole run to the title screen's first frame (--headless --frames 1):
//                           M = 0 the first start (no song cache), 1 warm, 2 cold (the library's
//                           files, the cache, the binary and the content put out of the system's
//                           file cache first: their pages only, the folders' entries stay known)
//   BM_TitleScreenSystemCold/5000/3   the same with every cache of the system dropped (root)
//   BM_ListSongs/N          --list-songs, warm
//   BM_EnterYourSongs/N     in the game (headless): the frames from the release of Menu2's arrow
//                           to the first drawing of your songs' page
//   BM_SearchKey/N          one key typed in the search (the frame that types it draws the list)
//   BM_PageChange/N/B       a page arrow's release to the next page drawn, with B bests stored
//   BM_OffscreenPagingAll/N the offscreen renderer (real labels, llvmpipe) paging through every
//                           page: peak memory against a run that shows the first page only
//
// Run by hand: build/bench/trifret_bench --benchmark_filter=TitleScreen --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true (min, median and max of five; the libraries are made
// once per run, in the temporary folder, and removed at its end). In the short mode
// (TRIFRET_BENCH_SHORT=1) every library holds a dozen songs at most, and no cache is dropped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "screens/import_pages.hpp"
#include "store/best_scores.hpp"
#include "tests/support/test_game.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// With --benchmark_repetitions=5: min and max beside the median, as figures vary on a shared
// machine.
void spread(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
     return *std::min_element(v.begin(), v.end());
   })->ComputeStatistics("max", [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
  });
}

const fs::path kDebian = "/usr/share/games/fretsonfire/data/songs";

std::string read_all(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write_all(const fs::path& f, const std::string& s) {
  std::ofstream(f, std::ios::binary) << s;
}

// A chart of its own: one more track, holding only a text event, makes the file another song.
std::string variant_midi(std::string mid, int i) {
  if (mid.size() < 14) return mid;
  const int tracks =
      (static_cast<unsigned char>(mid[10]) << 8 | static_cast<unsigned char>(mid[11])) + 1;
  mid[8] = 0;
  mid[9] = 1;  // format 1: several tracks
  mid[10] = static_cast<char>(tracks >> 8);
  mid[11] = static_cast<char>(tracks);
  const std::string text = "variant " + std::to_string(i);
  std::string track = std::string("\x00\xff\x01", 3) + static_cast<char>(text.size()) + text +
                      std::string("\x00\xff\x2f\x00", 4);
  std::string chunk = "MTrk";
  for (int s = 24; s >= 0; s -= 8) chunk += static_cast<char>(track.size() >> s);
  return mid + chunk + track;
}

// song.ini with " N" after its name.
std::string variant_ini(const std::string& ini, int i) {
  std::istringstream in(ini);
  std::string out, line;
  while (std::getline(in, line)) {
    std::string low = line;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (low.rfind("name", 0) == 0) line += " " + std::to_string(i);
    out += line + "\n";
  }
  return out;
}

class Libraries {
 public:
  static Libraries& get() {
    static Libraries l;
    return l;
  }
  bool ok() const { return !originals_.empty(); }
  // The library of n song folders (a dozen at most in the short mode), made on first use.
  fs::path of(int n) {
    if (tf::bench::short_mode()) n = std::min(n, 12);
    const fs::path lib = root_ / ("lib" + std::to_string(n));
    if (fs::exists(lib)) return lib;
    fs::create_directories(lib);
    for (int i = 0; i < n; ++i) {
      const fs::path& src = originals_[static_cast<size_t>(i) % originals_.size()];
      char pack[16];
      std::snprintf(pack, sizeof pack, "pack%03d", i / 100);
      const fs::path dst = lib / pack / (src.filename().string() + " " + std::to_string(i));
      fs::create_directories(dst);
      for (const auto& e : fs::directory_iterator(src)) {
        const std::string name = e.path().filename().string();
        if (name == "notes.mid") {
          write_all(dst / name, variant_midi(read_all(e.path()), i));
        } else if (name == "song.ini") {
          write_all(dst / name, variant_ini(read_all(e.path()), i));
        } else {
          fs::create_hard_link(e.path(), dst / name);
        }
      }
    }
    // Older than a scan's file-time step, as a library copied some time before the run.
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : fs::recursive_directory_iterator(lib)) fs::last_write_time(e.path(), then);
    return lib;
  }
  fs::path root() const { return root_; }

 private:
  Libraries() {
    std::error_code ec;
    if (!fs::is_directory(kDebian, ec)) return;
    root_ = fs::temp_directory_path() / ("trifret-bench-library-" + std::to_string(::getpid()));
    // A copy of the songs beside the libraries, so that they can be linked on one file system.
    fs::create_directories(root_, ec);
    fs::copy(kDebian, root_ / "originals", fs::copy_options::recursive, ec);
    for (const auto& e : fs::recursive_directory_iterator(root_ / "originals", ec)) {
      if (e.is_regular_file() && e.path().filename() == "notes.mid")
        originals_.push_back(e.path().parent_path());
    }
    std::sort(originals_.begin(), originals_.end());
  }
  ~Libraries() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  fs::path root_;
  std::vector<fs::path> originals_;
};

bool have(benchmark::State& state) {
  if (Libraries::get().ok()) return true;
  state.SkipWithError(
      "no Debian songs (apt-get install fretsonfire-songs-sectoid "
      "fretsonfire-songs-muldjord)");
  return false;
}

// Runs the game to its end; the wall time in seconds, and its peak memory.
struct Run {
  double seconds = -1;
  long peak_kb = 0;
};
Run run(std::vector<std::string> args, bool quiet = true) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (quiet) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  Run r;
  if (err != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peak_kb = usage.ru_maxrss;
  return r;
}

// The game measured: this build's, or another one's to compare with (TRIFRET_BENCH_BINARY).
std::string binary() {
  const char* other = std::getenv("TRIFRET_BENCH_BINARY");
  return other && *other ? other : std::string(TRIFRET_BINARY_DIR) + "/trifret";
}

std::vector<std::string> game_args(const fs::path& save, const fs::path& lib) {
  return {binary(),      "--assets", TRIFRET_ASSETS_DIR, "--save-dir",
          save.string(), "--songs",  lib.string()};
}

// Puts a folder's files out of the system's file cache (their pages; the entries stay known).
void evict(const fs::path& dir) {
  std::error_code ec;
  const auto drop = [](const fs::path& f) {
    const int fd = ::open(f.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  };
  if (fs::is_regular_file(dir, ec)) return drop(dir);
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) drop(e.path());
}

void BM_TitleScreen(benchmark::State& state) {
  if (!have(state)) return;
  const int n = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const fs::path lib = Libraries::get().of(n);
  const fs::path save = Libraries::get().root() / ("save-title-" + std::to_string(n));
  fs::create_directories(save);
  std::vector<std::string> args = game_args(save, lib);
  args.insert(args.end(), {"--headless", "--frames", "1"});
  if (run(args).seconds < 0) {  // the cache made, the files read once
    state.SkipWithError("trifret failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (mode == 0) fs::remove_all(save / "cache");
    if (mode == 2) {
      for (const fs::path& d : {lib, save, fs::path(TRIFRET_ASSETS_DIR), fs::path(binary())})
        evict(d);
    }
    if (mode == 3 && !tf::bench::short_mode()) {
      // Everything the system keeps of files, folders and their entries, machine-wide.
      ::sync();
      std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
    }
    state.ResumeTiming();
    const Run r = run(args);
    if (r.seconds < 0) {
      state.SkipWithError("trifret failed");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.SetLabel(mode == 0   ? "first start"
                 : mode == 1 ? "warm"
                 : mode == 2 ? "cold"
                             : "cold, every cache of the system dropped");
}
// N = 0: no song at all, the game's own start to compare with.
BENCHMARK(BM_TitleScreen)
    ->ArgsProduct({{0, 10, 100, 1000, 5000}, {0, 1, 2}})
    ->Iterations(1)
    ->Apply(spread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ListSongs(benchmark::State& state) {
  if (!have(state)) return;
  const int n = static_cast<int>(state.range(0));
  const fs::path lib = Libraries::get().of(n);
  const fs::path save = Libraries::get().root() / ("save-list-" + std::to_string(n));
  fs::create_directories(save);
  std::vector<std::string> args = game_args(save, lib);
  args.push_back("--list-songs");
  run(args);
  for (auto _ : state) {
    const Run r = run(args);
    if (r.seconds < 0) {
      state.SkipWithError("trifret failed");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
}
// Mode 3 empties the whole system's file cache (root only, and felt by everything else running):
// asked for by name alone, --benchmark_filter=TitleScreenSystemCold.
void BM_TitleScreenSystemCold(benchmark::State& state) {
  if (::geteuid() != 0) {
    state.SkipWithError("dropping the system's caches needs root");
    return;
  }
  BM_TitleScreen(state);
}
BENCHMARK(BM_TitleScreenSystemCold)
    ->ArgsProduct({{0, 5000}, {3}})
    ->Iterations(1)
    ->Apply(spread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ListSongs)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->Apply(spread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- In the game ----

// A game on the headless platform with the library read (its cache made beforehand).
struct InGame {
  InGame(int n, int bests) {
    const fs::path lib = Libraries::get().of(n);
    tf::GameOptions o;
    o.assets_dir = TRIFRET_ASSETS_DIR;
    o.first_screen = "Menu2";
    tg = std::make_unique<tf::test::TestGame>(o, std::vector<int64_t>{}, "bench");
    if (bests > 0) {
      // As many best hit counts in the progress file, and best scores in their own file.
      std::string text = "[tutorial]\nhecho=1\n", scores;
      for (int i = 0; i < bests; ++i) {
        const std::string section = "[song-" + std::to_string(1000000000000000 + i) + ".easy]\n";
        text += section + "aciertos=" + std::to_string(i % 300) + "\n";
        scores += section + "score=" + std::to_string(i * 137 % 90000) + "\n";
      }
      tg->write_save(text);
      write_all(tg->save / tf::kScoresFile, scores);
    }
    tg->make();
    tg->game->songs.scan({lib}, {tg->save / "cache" / tf::kSongCacheName, {}});
    tg->start();
    tg->frame();
  }
  // Frames until the page has been drawn once on screen `name`; their time in seconds.
  double frames_to(const std::string& name, tf::InputFrame first) {
    const auto t0 = std::chrono::steady_clock::now();
    tg->frame(first);
    for (int i = 0; i < 5 && !(tg->rt().screen().name == name && tg->rt().drew_last_frame()); ++i)
      tg->frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  void release(double x, double y) { tg->frame(tf::test::TestGame::down(0, x, y)); }
  std::unique_ptr<tf::test::TestGame> tg;
};

void BM_EnterYourSongs(benchmark::State& state) {
  if (!have(state)) return;
  InGame g(static_cast<int>(state.range(0)), 0);
  using namespace tf::song_pages;
  for (auto _ : state) {
    g.release(kRightArrowX, kArrowY);
    state.SetIterationTime(
        g.frames_to("MenuImportadas", tf::test::TestGame::up(0, kRightArrowX, kArrowY)));
    if (g.tg->rt().screen().name != "MenuImportadas") {
      state.SkipWithError(("still on " + g.tg->rt().screen().name).c_str());
      return;
    }
    state.PauseTiming();
    g.tg->game->rt.goto_screen("Menu2");
    g.tg->frame();
    g.tg->frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EnterYourSongs)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Apply(spread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SearchKey(benchmark::State& state) {
  if (!have(state)) return;
  InGame g(static_cast<int>(state.range(0)), 0);
  using namespace tf::song_pages;
  g.release(kRightArrowX, kArrowY);
  g.frames_to("MenuImportadas", tf::test::TestGame::up(0, kRightArrowX, kArrowY));
  bool typed = false;
  for (auto _ : state) {
    // A letter typed, then taken back: the list narrowed and widened again, each drawn.
    tf::InputFrame in;
    if (typed) {
      in.keys.push_back(tf::kKeyBack);
    } else {
      in.buttons.push_back({tf::ButtonEvent::Device::kKey, true, "M"});
    }
    typed = !typed;
    const auto t0 = std::chrono::steady_clock::now();
    g.tg->frame(in);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
BENCHMARK(BM_SearchKey)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Apply(spread)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_PageChange(benchmark::State& state) {
  if (!have(state)) return;
  InGame g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  using namespace tf::song_pages;
  g.release(kRightArrowX, kArrowY);
  g.frames_to("MenuImportadas", tf::test::TestGame::up(0, kRightArrowX, kArrowY));
  bool on = true;  // paging on, else back
  for (auto _ : state) {
    const tf::SongList& list = g.tg->game->song_list;
    if (on && list.page() + 1 >= list.pages()) on = false;
    if (!on && list.page() == 0) on = true;
    const double x = on ? kRightArrowX : kLeftArrowX;
    g.release(x, kArrowY);
    state.SetIterationTime(g.frames_to("MenuImportadas", tf::test::TestGame::up(0, x, kArrowY)));
  }
}
BENCHMARK(BM_PageChange)
    ->ArgsProduct({{10, 100, 1000, 5000}, {0, 20000}})
    ->Apply(spread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Memory ----

// An input script: to your songs, then (when all) the right arrow every other frame, enough
// times for every page; the frame at which the run ends.
int paging_script(const fs::path& file, int pages) {
  std::ofstream s(file);
  s << "5 tap 0 btn_play\n20 tap 0 FlechaDerecha\n35 tap 0 FlechaDerecha\n";
  int frame = 50;
  for (int p = 1; p < pages; ++p, frame += 3)
    s << frame << " tap 0 " << tf::song_pages::kRightArrowX << "," << tf::song_pages::kArrowY
      << "\n";
  return frame + 10;
}

void BM_OffscreenPagingAll(benchmark::State& state) {
  if (!have(state)) return;
  const int n = static_cast<int>(state.range(0));
  const fs::path lib = Libraries::get().of(n);
  const fs::path dir = Libraries::get().root() / ("paging-" + std::to_string(n));
  fs::create_directories(dir / "save");
  write_all(dir / "save/Canciones.ini", "[tutorial]\nhecho=1\n");
  const int songs = tf::bench::short_mode() ? std::min(n, 12) : n;
  const int pages = (songs + tf::kSongsPerImportPage - 1) / tf::kSongsPerImportPage;
  long first_kb = 0, all_kb = 0;
  for (auto _ : state) {
    for (const bool all : {false, true}) {
      fs::remove_all(dir / "save/cache/labels");  // every label decoded in each run
      const int end = paging_script(dir / "script.txt", all ? pages : 1);
      std::vector<std::string> args = game_args(dir / "save", lib);
      args.insert(args.end(), {"--input", (dir / "script.txt").string(), "--screenshot",
                               (dir / "shot.png").string(), "--at-frame", std::to_string(end)});
      const Run r = run(args);
      if (r.seconds < 0) {
        state.SkipWithError("trifret failed");
        return;
      }
      (all ? all_kb : first_kb) = r.peak_kb;
    }
  }
  state.counters["first_page_MiB"] = static_cast<double>(first_kb) / 1024;
  state.counters["all_pages_MiB"] = static_cast<double>(all_kb) / 1024;
  state.counters["growth_MiB"] = static_cast<double>(all_kb - first_kb) / 1024;
  state.counters["pages"] = pages;
}
// The same in the desktop window (needs a display: xvfb-run -s '-screen 0 1280x1024x24'), in real
// time: three frames a page.
void BM_WindowPagingAll(benchmark::State& state) {
  if (!have(state)) return;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display (run under xvfb-run -s '-screen 0 1280x1024x24')");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const fs::path lib = Libraries::get().of(n);
  const fs::path dir = Libraries::get().root() / ("window-" + std::to_string(n));
  fs::create_directories(dir / "save");
  write_all(dir / "save/Canciones.ini", "[tutorial]\nhecho=1\n");
  const int songs = tf::bench::short_mode() ? std::min(n, 12) : n;
  const int pages = (songs + tf::kSongsPerImportPage - 1) / tf::kSongsPerImportPage;
  long first_kb = 0, all_kb = 0;
  for (auto _ : state) {
    for (const bool all : {false, true}) {
      fs::remove_all(dir / "save/cache/labels");
      const int end = paging_script(dir / "script.txt", all ? pages : 1);
      std::vector<std::string> args = game_args(dir / "save", lib);
      args.insert(args.end(),
                  {"--input", (dir / "script.txt").string(), "--frames", std::to_string(end)});
      const Run r = run(args);
      if (r.seconds < 0) {
        state.SkipWithError("trifret failed");
        return;
      }
      (all ? all_kb : first_kb) = r.peak_kb;
    }
  }
  state.counters["first_page_MiB"] = static_cast<double>(first_kb) / 1024;
  state.counters["all_pages_MiB"] = static_cast<double>(all_kb) / 1024;
  state.counters["growth_MiB"] = static_cast<double>(all_kb - first_kb) / 1024;
  state.counters["pages"] = pages;
}
BENCHMARK(BM_WindowPagingAll)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_OffscreenPagingAll)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
