#pragma once

namespace tf {
class Game;
// The screens subsystem: its entity types, then the screens themselves.
void register_screens(Game& game);
}  // namespace tf
