// The command line of trifret (documented in the README).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tf {

struct CliOptions {
  bool headless = false;
  bool fullscreen = false;
  std::string save_dir;
  std::string assets_dir;
  uint64_t seed = 1;
  std::optional<int> start_song;
  // Imported songs: folders searched for song folders, the list, a song folder or an imported
  // song's id to start, and the difficulty to play it at.
  std::vector<std::string> song_dirs;
  bool list_songs = false;
  std::string start_song_ref;
  std::string difficulty;
  std::string input_file;
  std::optional<uint64_t> frames;
  std::optional<std::string> until;
  std::string report;
  std::string trace;
  std::vector<int64_t> frame_us;
  bool autoplay = false;
  bool calibrate = false;
  std::string timing_log;
  // Each frame is kept busy this long after it begins, until one has started a sound: a start
  // applied by a frame that ran long (for the latency check).
  int busy_until_start_ms = 0;
  std::string screenshot;
  std::optional<uint64_t> at_frame;
  std::string replay;  // a replay to verify (headless), or
  std::string watch;   // one to watch
  // Pictures a second between frames (the window: its display's rate unless given; 0 there: one
  // a frame); with --screenshot, the picture at_refresh after frame at_frame's is the one written.
  std::optional<uint64_t> display_hz;
  std::optional<uint64_t> at_refresh;
  bool help = false;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws UsageError with a one-line message.
CliOptions parse_cli(const std::vector<std::string>& args);
extern const char* const kUsage;

}  // namespace tf
