// The entity types of the menu screens: the title screen, the song-select pages, the results
// screen and the advertisements that stand on them.
#pragma once

namespace tf {
class Game;
void register_menus(Game& game);
}  // namespace tf
