// The run report: one JSON object with the frames run, the current screen, every GameGlobals
// field, the play's score (`play`: score, combo, max_combo, multiplier, misses, grades by name,
// stars), live entities per type and each live entity's state, and the progress file as stored.
#pragma once

#include <string>

namespace tf {
class Game;
std::string make_report(Game& game);
}  // namespace tf
