// The browser's own songs: read from /songs (what the page's song storage put there of them) at
// start and again when the page's picker adds some; the page's "+ SONGS" button is told which
// screen is showing.
#pragma once

namespace tf {
class Game;
}

namespace tf::web {

// Reads the stored songs; the game is the one the picker's additions go to.
void songs_attach(Game& game);
// Once per display callback: tells the page about a change of screen.
void songs_frame();

}  // namespace tf::web
