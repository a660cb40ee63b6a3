// A replay run again: a game of its own, put together as every game is, started where the play
// started (its frame, frame clock, random source and pointers), given the recorded frame durations
// and input, and watched all the way for the first place where it does not go as the recording
// says: the chart it lays out, the frame clock, the input and the play's state at every check,
// where the play ends, and its result.
//
// Without a platform it runs nowhere and as fast as the machine allows (a verification); with
// one it draws and sounds on it at the recording's pace (watching).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/frame_loop.hpp"
#include "replay/play_probe.hpp"
#include "replay/replay.hpp"

namespace tf {

class Game;
class Platform;
class ReplayPlatform;
class SongLibrary;

struct ReplayDifference {
  // "build", "song", "setting.NAME", "chart", "clock", "input", "play", "end" or "result.NAME"
  std::string what;
  uint64_t frame = 0;  // the frame where it was seen
  uint64_t since = 0;  // the frame after which it arose (the check before); 0 when exact
  std::string recorded, resimulated;
};

struct ReplaySetup {
  std::filesystem::path assets_dir;
  // Where an imported song is found (by its id); none: only the catalogue's songs play.
  const SongLibrary* songs = nullptr;
  // Puts a game together (app/assembly.hpp's assemble_game).
  std::function<void(Game&)> assemble;
  std::FILE* trace = nullptr;  // the run's trace, when wanted (tests)
};

class ReplayRun {
 public:
  // base: where to draw and sound, and whose clock paces the frames (watching); null: nowhere.
  // wait_us: how much later the song's recordings start on base than the play asks for.
  ReplayRun(Replay replay, const ReplaySetup& setup, Platform* base = nullptr, int64_t wait_us = 0);
  ~ReplayRun();
  ReplayRun(const ReplayRun&) = delete;
  ReplayRun& operator=(const ReplayRun&) = delete;

  // Whether the replay's song can be played here; why not otherwise.
  bool can_start() const { return why_.empty(); }
  const std::string& why() const { return why_; }

  // One iteration of the frame loop (the play's first is the frame it was entered in); kEnded
  // once the replay is over.
  StepResult step();
  bool over() const { return over_; }
  // Every frame to the end (no platform).
  void run_all();
  // Leaves the play as the back key does, in one more frame (the watcher left).
  void leave();
  // The duration of the next frame the run will take, as recorded.
  int64_t next_frame_us() const;
  // Events of the frame the run took last.
  std::pair<const ReplayEvent*, const ReplayEvent*> last_events() const {
    return {replay_.events.data() + last_event_, replay_.events.data() + next_event_};
  }

  const Replay& replay() const { return replay_; }
  // The first place where the run did not go as recorded.
  const std::optional<ReplayDifference>& difference() const { return difference_; }
  // The result as run again (at the play's end; empty when it never ended).
  const std::vector<std::pair<std::string, double>>& result() const { return result_; }
  Game& game() { return *game_; }
  ReplayPlatform& platform() { return *platform_; }
  // Whether the watching platform's player left (the back key) or closed the window.
  bool left() const;
  bool closed() const;

 private:
  void differ(std::string what, std::string recorded, std::string resimulated, uint64_t since = 0);
  bool start_song(const ReplaySetup& setup);
  void entering();
  void tap(const InputFrame& in);
  void play_ended();

  Replay replay_;
  std::unique_ptr<ReplayPlatform> platform_;
  std::unique_ptr<Game> game_;
  std::string why_;
  std::function<void()> start_;
  int64_t tick_ = -1;  // -1: the entry frame is next
  bool entered_ = false, ended_ = false, over_ = false;
  uint64_t last_check_frame_ = 0;
  size_t next_event_ = 0, last_event_ = 0;
  InputHash input_;
  std::optional<ReplayDifference> difference_;
  std::vector<std::pair<std::string, double>> result_;
};

struct ReplayVerdict {
  bool same_build = false;
  std::string cannot;  // why the replay could not be run here at all
  std::optional<ReplayDifference> difference;
  std::vector<std::pair<std::string, double>> resimulated;
  // Verified: recorded by this build, run again, and nothing differed.
  bool verified() const { return same_build && cannot.empty() && !difference; }
};

ReplayVerdict verify_replay(const Replay& replay, const ReplaySetup& setup);

// The verdict as the command line prints it: one JSON object.
std::string verdict_json(const Replay& replay, const ReplayVerdict& verdict);

}  // namespace tf
