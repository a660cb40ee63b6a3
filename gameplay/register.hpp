#pragma once

namespace tf {
class Game;
// Registers the play screen's logic: controller, camera, notes, zones, lane buttons.
void register_gameplay(Game& game);
}  // namespace tf
