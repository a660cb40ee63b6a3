// Watching a replay: its play runs again in a game of its own on the window's (or the page's)
// platform, drawn and heard there at the recording's pace, while the game that watches stands
// still (it is the frame loop's stand-in, core/frame_loop.hpp). Over the picture: the song, a
// "Replay" label (saying so when another build recorded it, which is then not verified), and the
// player's taps where they touched and the lanes held by keys. The back key leaves it; it is over
// when the play is.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/frame_loop.hpp"
#include "replay/replay_run.hpp"

namespace tf {

class Game;
class Renderer;

class Watch final : public StandIn {
 public:
  Watch(Game& host, const Replay& replay, std::function<void(Game&)> assemble);
  bool can_start() const { return run_->can_start(); }
  const std::string& why() const { return run_->why(); }

  StepResult step() override;
  double fps() const override;

  ReplayRun& run() { return *run_; }
  bool other_build() const { return other_build_; }

 private:
  void draw(Renderer& r);

  std::unique_ptr<ReplayRun> run_;
  bool other_build_ = false;
  std::array<bool, 3> key_held_{};
  size_t seen_events_ = 0;
};

}  // namespace tf
