#include "songs/imported_start.hpp"

#include "core/game.hpp"
#include "songs/song_start.hpp"

namespace tf {

bool IniciarCancionImportada(Game& game, const SongInfo& song, Difficulty d, std::string* why) {
  if (!song.playable || !song.has(d)) {
    if (why) *why = song.playable ? "no " + std::string(difficulty_name(d)) + " part" : song.reason;
    return false;
  }
  std::string reason;
  const std::vector<LaneNote> notes = load_folded_part(song, d, &reason);
  if (notes.empty()) {
    if (why) *why = reason.empty() ? "no notes" : reason;
    return false;
  }
  const double velocidad = imported_velocidad(d);
  const int first_id = kImportedSoundBase + game.songs.index_of(song) * kSoundsPerSong;
  Audio& audio = game.audio;

  GameGlobals& G = game.G;
  G.Cancion = kCancionImportada;
  G.Notas = static_cast<double>(notes.size());
  audio.register_sound(first_id + 1, song.backing.front().string());
  G.Pista = first_id + 1;
  G.PistasExtra.clear();
  for (size_t k = 1; k < song.backing.size(); ++k) {
    const int id = first_id + 1 + static_cast<int>(k);
    audio.register_sound(id, song.backing[k].string());
    G.PistasExtra.push_back(id);
  }
  G.Guitarras.reset();
  if (!song.lead.empty()) {
    audio.register_sound(first_id, song.lead.string());
    G.Guitarras = first_id;
  }
  switch_3d_on(game.renderer);
  G.velocidad = velocidad;
  G.desired_fps = kImportedFps;
  G.SeccionImportada = song.section(d);
  G.TituloImportado = song.name;
  G.PartituraImportada.clear();
  G.PartituraImportada.reserve(notes.size());
  for (const LaneNote& n : notes) {
    G.PartituraImportada.push_back({n.lane, imported_chart_time(n.seconds, velocidad),
                                    n.hold_seconds * kImportedFps, n.hold_beats});
  }
  sonido(game);
  game.rt.goto_screen("room3");
  return true;
}

}  // namespace tf
