// Song start: copies one catalogue row into GameGlobals, switches 3D drawing on, plays the click
// and goes to the play screen. It starts no recording: the play controller does, at screen start.
#pragma once

#include "songs/catalogue.hpp"

namespace tf {

class Game;
class Renderer;

void IniciarCancion(Game& game, const SongRow& row);
// The click-sound routine: snd_Play once, not looping, at priority 10.
void sonido(Game& game);

// The play's 3D drawing: switched on by every way into the play screen (a song start, an imported
// song's start, a retry), off by every way out (its end, the back key, its entry called off).
void switch_3d_on(Renderer& r);
void switch_3d_off(Renderer& r);

}  // namespace tf
