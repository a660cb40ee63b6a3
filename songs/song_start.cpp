#include "songs/song_start.hpp"

#include "core/game.hpp"
#include "core/sounds.hpp"

namespace tf {

void sonido(Game& game) {
  game.audio.play(kSndPlay, kSoundPriority);
}

void IniciarCancion(Game& game, const SongRow& row) {
  GameGlobals& G = game.G;
  G.Cancion = row.cancion;
  G.Notas = row.notas;
  G.Pista = row.pista;
  G.Guitarras = row.guitarras;
  Renderer& r = game.renderer;
  r.set_3d(true);
  r.set_perspective(true);
  r.set_lighting(true);
  r.set_smooth_shading(true);
  G.velocidad = row.velocidad;
  G.desired_fps = row.desired_fps;
  G.SeccionImportada.clear();
  G.TituloImportado.clear();
  G.PartituraImportada.clear();
  G.PistasExtra.clear();
  sonido(game);
  game.rt.goto_screen("room3");
}

}  // namespace tf
