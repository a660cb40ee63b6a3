// Records every play of a game as it runs, whatever plays it (touch, keys, pad, the autoplay bot):
// from the play screen's entry (the song, the state the play starts from) through every frame (its
// duration and the input it took, the state every kCheckEvery frames) to its end (the result).
// Recording only looks: the play goes exactly as it would without it.
#pragma once

#include <functional>

#include "replay/replay.hpp"

namespace tf {

class Game;

// kept is called with every play once its screen has ended. A play that cannot be kept (beyond a
// replay's bounds) is one line for warn instead.
void install_recorder(Game& game, std::function<void(Replay&&)> kept,
                      std::function<void(const std::string&)> warn);

// What a play of this game is, for a replay: the song and difficulty, the title.
void describe_song(const Game& game, Replay& r);

}  // namespace tf
