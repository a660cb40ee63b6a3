// The frame loop: asks the platform for the next frame, moves the mixer's time on, runs the game's
// frame, and hands the picture over. It stops when the game ends, the window closes, or a limit
// given on the command line is reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tf {

class Game;

struct LoopLimits {
  std::optional<uint64_t> frames;    // stop after this many frames
  std::optional<std::string> until;  // stop right after this screen has been entered
};

// Runs until a limit; returns the number of frames run.
uint64_t run_frames(Game& game, const LoopLimits& limits);

enum class StepResult {
  kRan,      // one frame ran (or a held screen change was made or called off); the game goes on
  kEnded,    // one frame ran and the game ended itself in it (the platform has been told)
  kClosed,   // the window was closed: no frame ran
  kWaiting,  // a screen change is still held: no frame ran
};

// One iteration of the loop, for platforms that call back once per display frame (the browser)
// instead of looping. The platform's next_frame() must return at once there.
// While a screen change is held (the play screen waiting for its recordings) no frame of the game
// runs: each iteration makes the change once its screen is ready, and the back key calls it off.
// Pointer events of the wait go to the first frame after it.
// While the game has a stand-in (Game::stand_in), each iteration is the stand-in's instead.
StepResult step_frame(Game& game);

// What the frame loop runs in a game's stead for a while: a replay being watched (replay/).
class StandIn {
 public:
  virtual ~StandIn() = default;
  // One iteration of the loop, as step_frame's; kEnded when the stand-in is over, and the game
  // goes on from the next iteration.
  virtual StepResult step() = 0;
  // The frame rate the platform is to keep meanwhile.
  virtual double fps() const = 0;
};

// The frame rate of what the loop runs now: the game's screen's, or its stand-in's.
double loop_fps(const Game& game);

}  // namespace tf
