// The player's pause. The pause control BotonPausa (top right of the play screen), the pause key
// (P), the pad's start button or the window losing focus stop a play: the notes, the fret bars and
// the recordings (both, and an imported song's other backing ones) stand still together, as in the
// tutorial halt, and no press counts. The pause shows its menu: Resume, Restart, Settings (the
// settings panel over the play) and Quit to the menu, by touch or by the menus' focus (arrows or
// d-pad, Return or the pad's a). Resume, the pause key, start or a touch away from the menu goes
// on after a count-in of three beats in the song's tempo, shown as 3, 2, 1; the count's beats lie
// on the song's beat grid, so the music comes back on the beat. (An imported song keeps no tempo
// after its fold to three lanes: it counts at 120 beats a minute.) The back key leaves the play at
// once, paused or not (over the settings it goes back to the menu). The tutorial's prompt hides
// while the player's pause holds.
//
// Pausing and going on take effect in the end step, after the frame's motion and judgement: the
// frame's notes have moved by the frame the recordings have played, and the first frame after the
// count moves the notes by the frame the recordings play again, so the disc on the hit line and
// the note heard stay exactly as they were.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/game.hpp"
#include "screens/settings_panel.hpp"

namespace tf {

// Pauses the play on the play screen at the end of this frame, as the pause key does: during the
// count-in it goes back to the pause's menu, while paused (or off the play screen) it does
// nothing. by names what asked, for the trace. Every cause of a pause comes this way.
void request_pause(Game& game, const char* by);
// The player's pause holds the play (paused or counting in).
bool player_paused(Game& game);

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
  void screen_end() override;
  void report_fields(Json& out) const override;

  // The pause menu's buttons, in screen units.
  enum class Boton { kReanudar, kReiniciar, kAjustes, kSalir };
  static Rect area(Boton b);
  // Pauses at the end of this frame (request_pause).
  void request(const char* by);
  // The settings over the paused play, while they show.
  SettingsPanel* panel() { return panel_.get(); }

  // The play stands still by the player's will (paused or counting in).
  bool holds() const { return estado != kJugando || pedida_; }
  // The number the count-in shows (3, 2, 1), 0 when it shows none.
  int shown_count() const;

 private:
  void filter(InputFrame& in);
  void start_count();
  void pause_play(const char* why);
  void resume_play();

  void act(Boton b);
  void back_to_menu();

  bool pedida_ = false;               // paused in this frame's end step
  const char* motivo_ = "";           // what asked for it
  uint64_t cuenta_desde_ = 0;         // the frame the count-in started in
  double paso_ = 0;                   // the count's last step, in ticks
  std::vector<PointerEvent> toques_;  // the frame's touches while the menu shows
  std::optional<Boton> pulsado_;      // the menu's button a touch went down on
  int pulsado_por_ = -1;              // that touch's pointer
  int foco_ = 0;                      // the menu's focus for keys and pads
  bool reiniciar_ = false;            // Restart: the play screen again, 3D drawing kept on
  std::unique_ptr<SettingsPanel> panel_;
};

// The pause control: a round button at the top right, far from the lane buttons, 72 units
// (about 10 mm on a phone) across. A touch pauses the play; it hides while the pause holds.
class BotonPausa : public GameEntity {
 public:
  double presionado = 0;
  void pointer_pressed() override;
  void pointer_released() override;
  void draw() override;
  void report_fields(Json& out) const override;
};

}  // namespace tf
