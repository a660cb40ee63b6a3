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

}  // namespace tf
