// Verifying a replay, as a separate process (trifret --replay FILE, its start and reading
// included): how many times faster than the play took. The replay is recorded once beforehand by
// a headless autoplayed play: song 6, and the longest song of Debian's packages at expert (when
// they are installed). In the short mode the play is left after five seconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "replay/replay.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kDebianSongs = "/usr/share/games/fretsonfire/data/songs";
constexpr const char* kLongestDebianSong = "song-d4ebcf52a651185c";  // "Feelings", 288 s

// As run_process, with the replay's line on standard output thrown away.
int run_quiet(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> base_args(const fs::path& save) {
  return {std::string(TRIFRET_BINARY_DIR) + "/trifret", "--assets", TRIFRET_ASSETS_DIR,
          "--save-dir", save.string()};
}

// Records the play and gives its replay file and how long it played, or an empty path.
std::pair<fs::path, double> record(const std::vector<std::string>& song, const fs::path& save) {
  fs::remove_all(save);
  fs::create_directories(save);
  std::vector<std::string> args = base_args(save);
  args.insert(args.end(), {"--headless", "--autoplay", "--until", "RoomResumen"});
  args.insert(args.end(), song.begin(), song.end());
  if (tf::bench::short_mode()) {
    std::ofstream(save / "leave.txt") << "150 key back\n";
    args.insert(args.end(), {"--input", (save / "leave.txt").string(), "--until", "room0"});
  }
  const fs::path file = save / "replays" / "play-000001.trp";
  if (tf::bench::run_process(args) != 0 || !fs::exists(file)) return {};
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const tf::DecodedReplay d = tf::decode_replay(bytes);
  if (!d.replay) return {};
  double us = 0;
  for (const int64_t t : d.replay->tick_us) us += static_cast<double>(t);
  return {file, us / 1e6};
}

void verify(benchmark::State& state, const std::vector<std::string>& song,
            const std::vector<std::string>& extra) {
  if (!fs::exists(fs::path(TRIFRET_ASSETS_DIR) / "sounds" / "slot14.ogg")) {
    state.SkipWithError("the songs' recordings are not generated");
    return;
  }
  const fs::path save = fs::temp_directory_path() / "trifret-bench-replay";
  const auto [file, seconds] = record(song, save);
  if (file.empty()) {
    state.SkipWithError("the play was not recorded");
    return;
  }
  std::vector<std::string> args = base_args(save);
  args.insert(args.end(), {"--replay", file.string()});
  args.insert(args.end(), extra.begin(), extra.end());
  for (auto _ : state) {
    if (run_quiet(args) != 0) {
      state.SkipWithError("the replay did not verify");
      break;
    }
  }
  state.counters["x_real_time"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["replay_bytes"] = static_cast<double>(fs::file_size(file));
  state.counters["played_s"] = seconds;
  fs::remove_all(save);
}

void BM_VerifyReplayOfSong6(benchmark::State& state) {
  verify(state, {"--start-song", "6"}, {});
}
BENCHMARK(BM_VerifyReplayOfSong6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifyReplayOfLongestDebianSong(benchmark::State& state) {
  if (!fs::exists(kDebianSongs)) {
    state.SkipWithError("Debian's fretsonfire-songs packages are not installed");
    return;
  }
  const std::vector<std::string> songs = {"--songs", kDebianSongs.string()};
  std::vector<std::string> song = {"--start-song", kLongestDebianSong, "--difficulty", "expert"};
  song.insert(song.end(), songs.begin(), songs.end());
  verify(state, song, songs);
}
BENCHMARK(BM_VerifyReplayOfLongestDebianSong)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
