// Song start: copies one catalogue row into GameGlobals, switches 3D drawing on, plays the click
// and goes to the play screen. It starts no recording: the play controller does, at screen start.
#pragma once

#include "songs/catalogue.hpp"

namespace tf {

class Game;

void IniciarCancion(Game& game, const SongRow& row);
// The click-sound routine: snd_Play once, not looping, at priority 10.
void sonido(Game& game);

}  // namespace tf
