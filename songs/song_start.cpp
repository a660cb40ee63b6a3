#include "songs/song_start.hpp"

#include "core/game.hpp"
#include "core/sounds.hpp"

namespace tf {

void switch_3d_on(Renderer& r) {
  r.set_3d(true);
  r.set_perspective(true);
  r.set_lighting(true);
  r.set_smooth_shading(true);
}

void switch_3d_off(Renderer& r) {
  r.set_perspective(false);
  r.set_lighting(false);
  r.set_smooth_shading(false);
  r.set_3d(false);
}

void sonido(Game& game) {
  game.audio.play(kSndPlay, kSoundPriority);
}

void IniciarCancion(Game& game, const SongRow& row) {
  GameGlobals& G = game.G;
  G.Cancion = row.cancion;
  G.Notas = row.notas;
  G.Pista = row.pista;
  G.Guitarras = row.guitarras;
  switch_3d_on(game.renderer);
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
