#pragma once

namespace tf {
class Game;
// Registers the scenery, HUD, backdrop and effects.
void register_stage(Game& game);
}  // namespace tf
