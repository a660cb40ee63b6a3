// The entity types of the menu screens (the title screen, the song-select pages, the results
// screen, the calibration screen): backgrounds, buttons, texts, the focus, the back key and the
// page arrows.
#pragma once

namespace tf {
class Game;
void register_screen_types(Game& game);
}  // namespace tf
