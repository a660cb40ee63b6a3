// The composition root: the whole game put together from its subsystems. Every program that runs
// the game (the command line, the page, tests, benchmarks, fuzzers) calls it once, right after
// making the Game and before starting it.
#pragma once

namespace tf {

class Game;

// The settings read at start-up, every subsystem's entity types and the screens, then what the
// options ask for (a song or the calibration at the first frame, the autoplay bot).
void assemble_game(Game& game);

}  // namespace tf
