// The composition root: the whole game put together from its subsystems. Every program that runs
// the game (the command line, the page, tests, benchmarks, fuzzers) calls it once, right after
// making the Game and before starting it.
#pragma once

#include "songs/imported_chart.hpp"

namespace tf {

class Game;

// The settings read at start-up, every subsystem's entity types and the screens, then what the
// options ask for (a song or the calibration at the first frame, the autoplay bot).
void assemble_game(Game& game);

// --start-song FOLDER|ID: the library's song at song_index starts at the first frame, at d. One
// that cannot start then (its chart no longer reads) ends the run: the reason on standard error
// and *failed set, so that the command line exits with status 2 rather than wait on the title
// screen for a screen that never comes.
void start_imported_at_first_frame(Game& game, int song_index, Difficulty d, bool* failed);

}  // namespace tf
