// The player's pause. The pause key (P), the pad's start button or the window losing focus stop a
// play: the notes, the fret bars and the recordings (both, and an imported song's other backing
// ones) stand still together, as in the tutorial halt, and no press counts. The pause key, start or
// a touch anywhere goes on after a count-in of three beats in the song's tempo, shown as 3, 2, 1;
// the count's beats lie on the song's beat grid, so the music comes back on the beat. (An imported
// song keeps no tempo after its fold to three lanes: it counts at 120 beats a minute.) The back key
// leaves the play at once, paused or not.
//
// Pausing and going on take effect in the end step, after the frame's motion and judgement: the
// frame's notes have moved by the frame the recordings have played, and the first frame after the
// count moves the notes by the frame the recordings play again, so the disc on the hit line and
// the note heard stay exactly as they were.
#pragma once

#include <cstdint>

#include "core/game.hpp"

namespace tf {

class Pausa : public GameEntity {
 public:
  static constexpr double kJugando = 0;  // playing
  static constexpr double kPausado = 1;  // paused, waiting for the player
  static constexpr double kCuenta = 2;   // counting in

  double estado = kJugando;
  double posicion = 0;      // how far the notes have moved, in ticks of 1 / desired_fps second
  double cuenta = 0;        // ticks of the count-in so far
  double duracion = 0;      // ticks the count-in lasts
  double pulso = 0;         // ticks of one beat of the count
  double primer_pulso = 0;  // chart tick of the first beat of the song's grid
  double pausa_previa = 0;  // `pause` as it was when the player paused (the tutorial halt's 1)

  ~Pausa() override;
  void create() override;
  void screen_start() override;
  void key_pressed(int code) override;
  void step() override;
  void end_step() override;
  void draw() override;
  void report_fields(Json& out) const override;

  // The play stands still by the player's will (paused or counting in).
  bool holds() const { return estado != kJugando || pedida_; }
  // The number the count-in shows (3, 2, 1), 0 when it shows none.
  int shown_count() const;

 private:
  void filter(InputFrame& in);
  void start_count();
  void pause_play(const char* why);
  void resume_play();

  bool pedida_ = false;        // paused in this frame's end step
  const char* motivo_ = "";    // what asked for it
  uint64_t cuenta_desde_ = 0;  // the frame the count-in started in
  double paso_ = 0;            // the count's last step, in ticks
};

}  // namespace tf
