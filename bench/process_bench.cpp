// Whole runs of the game as a separate process, measured from outside: peak memory of an
// offscreen run over a whole song, and the private memory and CPU of the window over the longest
// song (needs a display: run under xvfb-run -s '-screen 0 1280x1024x24'). Each is one run, as long
// as the run takes (the window plays in real time: about two and a half minutes). In the short
// mode (TRIFRET_BENCH_SHORT=1) the offscreen run's frames last a quarter of a second (the same
// song in an eighth of the frames) and the window plays five seconds.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.hpp"

namespace {

namespace fs = std::filesystem;
using tf::bench::short_mode;
using tf::bench::spawn;

// The longest song of the catalogue, by frames played.
constexpr int kLongestSong = 7;

// An autoplayed play of the song; the caller says where it stops. The short mode's frames last a
// quarter of a second where the clock is simulated (headless, offscreen): the whole song in a few
// hundred frames.
std::vector<std::string> play_args(int song, const fs::path& save) {
  std::vector<std::string> args = {std::string(TRIFRET_BINARY_DIR) + "/trifret",
                                   "--assets",
                                   TRIFRET_ASSETS_DIR,
                                   "--save-dir",
                                   save.string(),
                                   "--start-song",
                                   std::to_string(song),
                                   "--autoplay"};
  if (short_mode()) args.insert(args.end(), {"--frame-us", "250000"});
  return args;
}

// The frame at which the song's play reaches its results, found by playing it headless (the same
// frames as any other platform's: the game is deterministic); 0 if that failed.
long frames_to_results(int song, const fs::path& save) {
  const fs::path report = save.string() + "-report.json";
  fs::remove_all(save);
  std::vector<std::string> args = play_args(song, save);
  args.insert(args.end(), {"--headless", "--until", "RoomResumen", "--report", report.string()});
  if (tf::bench::run_process(args) != 0) return 0;
  std::ifstream in(report);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(report);
  const std::string key = "\"frames\":";
  const size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::atol(text.c_str() + at + key.size());
}

bool have_assets() {
  return fs::exists(fs::path(TRIFRET_ASSETS_DIR) / "sounds" / "slot16.ogg");
}

// kB of memory the process has to itself, outside any file it maps: heap, stacks, anonymous
// mappings (the software rasteriser's textures, buffers and compiled shaders among them).
long private_anonymous_kb(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  bool anonymous = false;
  long kb = 0;
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    const std::string first = line.substr(0, line.find(' '));
    if (first.find('-') != std::string::npos &&
        first.find_first_not_of("0123456789abcdef-") == std::string::npos) {
      // "start-end perms offset dev inode [path]": no path, or [heap], [stack], [anon:...]
      std::istringstream fields(line);
      std::string range, perms, offset, dev, inode, path;
      fields >> range >> perms >> offset >> dev >> inode >> path;
      anonymous = path.empty() || path[0] == '[';
      continue;
    }
    if (anonymous && (line.starts_with("Private_Dirty:") || line.starts_with("Private_Clean:")))
      kb += std::atol(line.c_str() + line.find(':') + 1);
  }
  return kb;
}

long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

void BM_OffscreenPeakMemoryOverTheLongestSong(benchmark::State& state) {
  if (!have_assets()) {
    state.SkipWithError("the songs' recordings are not generated");
    return;
  }
  const fs::path save = fs::temp_directory_path() / "trifret-bench-memory";
  const fs::path shot = fs::temp_directory_path() / "trifret-bench-memory.png";
  // The screenshot at the results' first frame ends the run there (the run's last frame).
  const long frames = frames_to_results(kLongestSong, save);
  if (frames <= 0) {
    state.SkipWithError("the headless play that finds the song's length failed");
    return;
  }
  long peak_kb = 0;
  for (auto _ : state) {
    fs::remove_all(save);
    std::vector<std::string> args = play_args(kLongestSong, save);
    args.insert(args.end(), {"--screenshot", shot.string(), "--at-frame", std::to_string(frames)});
    const pid_t pid = spawn(args);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("trifret failed");
      return;
    }
    peak_kb = usage.ru_maxrss;
  }
  fs::remove(shot);
  state.counters["peak_MiB"] = static_cast<double>(peak_kb) / 1024.0;
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_OffscreenPeakMemoryOverTheLongestSong)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_WindowMemoryAndCpuOverTheLongestSong(benchmark::State& state) {
  if (!have_assets()) {
    state.SkipWithError("the songs' recordings are not generated");
    return;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display (run under xvfb-run -s '-screen 0 1280x1024x24')");
    return;
  }
  setenv("LP_NUM_THREADS", "2", 0);
  const fs::path save = fs::temp_directory_path() / "trifret-bench-window";
  long peak_private_kb = 0, peak_rss_kb = 0;
  double cpu_share = 0;
  for (auto _ : state) {
    fs::remove_all(save);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> args = play_args(kLongestSong, save);
    // The window keeps the display's time: the short mode plays its first five seconds.
    if (short_mode()) {
      args.insert(args.end(), {"--frames", "150"});
    } else {
      args.insert(args.end(), {"--until", "RoomResumen"});
    }
    const pid_t pid = spawn(args);
    if (pid < 0) {
      state.SkipWithError("trifret failed to start");
      return;
    }
    int status = 0;
    long ticks = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      peak_private_kb = std::max(peak_private_kb, private_anonymous_kb(pid));
      std::ifstream st("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(st, line);) {
        if (line.starts_with("VmRSS:"))
          peak_rss_kb = std::max(peak_rss_kb, std::atol(line.c_str() + 6));
      }
      ticks = std::max(ticks, cpu_ticks(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu_share = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("trifret failed");
      return;
    }
  }
  state.counters["private_MiB"] = static_cast<double>(peak_private_kb) / 1024.0;
  state.counters["rss_MiB"] = static_cast<double>(peak_rss_kb) / 1024.0;
  state.counters["cpu_percent"] = 100.0 * cpu_share;
}
BENCHMARK(BM_WindowMemoryAndCpuOverTheLongestSong)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
