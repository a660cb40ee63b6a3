// GameGlobals: the one record of game-wide values. Screens' creation code, entities and routines
// read and write its fields directly by name; nothing here has behaviour.
#pragma once

#include <optional>
#include <string>

namespace tf {

// A recording slot, or empty for none. Slot 0 is a recording.
using SoundHandle = std::optional<int>;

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

  // Play counters and progress
  double ContadorAciertos = 0;
  double Avance = 0;
  double AvanceAcierto = 0;
  double Pixeles = 0;
  double ValorNota = 0;

  // Play control and effects
  double pause = 0;
  double shake = 0;
  double efecto = 0;
  double efecto2 = 0;
  double efecto3 = 0;
  double hue = 0;
};

}  // namespace tf
