// GameGlobals: the one record of game-wide values. Screens' creation code, entities and routines
// read and write its fields directly by name; nothing here has behaviour.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tf {

// A recording slot, or empty for none. Slot 0 is a recording.
using SoundHandle = std::optional<int>;

// Cancion of a play of an imported song: no song number, no chart routine of its own.
inline constexpr double kCancionImportada = 1000;

// One note of an imported song's folded chart: lane 1..3 and chart time in ticks, which may be
// fractional so that no arrival is rounded to a frame; a sustain's length in ticks and in beats.
struct NotaImportada {
  int lane = 1;
  double t = 0;
  double hold_t = 0;  // 0: a tap
  double hold_beats = 0;
};

struct GameGlobals {
  // Screen and menu
  std::string Room;
  double colorMenu = 0;

  // Song selection (set together by IniciarCancion)
  double Cancion = 0;
  double Notas = 0;
  SoundHandle Pista;
  SoundHandle Guitarras;
  double velocidad = 0;
  double desired_fps = 0;

  // An imported song's play (Cancion is kCancionImportada), set by its song start with the rest:
  // the progress section of its best, its title, its folded chart and the recordings that sound
  // together with Pista as the backing. Empty for the built-in songs.
  std::string SeccionImportada;
  std::string TituloImportado;
  std::vector<NotaImportada> PartituraImportada;
  std::vector<int> PistasExtra;

  // Play counters and progress
  double ContadorAciertos = 0;
  double Avance = 0;
  double AvanceAcierto = 0;
  double Pixeles = 0;
  double ValorNota = 0;

  // The song-select pages of imported songs: which of them is shown, and the difficulty chosen
  // there (0 easy .. 3 expert). The pages before them set the page back to 0.
  double PaginaImportadas = 0;
  double DificultadImportadas = 0;

  // Play control and effects
  double pause = 0;
  double shake = 0;
  double efecto = 0;
  double efecto2 = 0;
  double efecto3 = 0;
  double hue = 0;
};

}  // namespace tf
