#include "gameplay/register.hpp"

#include <limits>

#include "core/lanes.hpp"
#include "gameplay/camara.hpp"
#include "gameplay/lane_buttons.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/pausa.hpp"
#include "gameplay/play_layout.hpp"
#include "gameplay/start3d.hpp"
#include "gameplay/sustains.hpp"

namespace tf {

void register_gameplay(Game& game) {
  register_entity<Start3d>(game, kStart3d, "Start3d", type_at_depth(0));
  register_entity<Camara>(game, kCamara, "Camara", type_at_depth(100000));
  const std::vector<int> note_contacts = {kRevealZone, kLaneSink};
  // Notes all move alike: those far up the neck may sleep (core/runtime.hpp).
  const auto note_type = [&](bool visible) {
    TypeInfo t = shaped_type(play::kNoteShape, 700, note_contacts, visible);
    t.drift = [&game] { return note_drift(game); };
    // Drawn note_speed times as far from the hit line; slower than 1x, revealed by their step
    // where they come over the far end of the neck as drawn.
    t.drawn_scale = [&game] { return game.view.note_speed; };
    t.busy_from = [&game] {
      const double s = game.view.note_speed;
      return s < 1 && s > 0 ? kHitLineY + (kRevealLineY - kHitLineY) / s
                            : std::numeric_limits<double>::infinity();
    };
    return t;
  };
  register_entity<Nota>(game, kNota, "Nota", note_type(false));
  register_entity<NotaTutorial>(game, kNotaTutorial, "NotaTutorial", note_type(true));
  register_entity<Nota2>(game, kNota2, "Nota2", note_type(false));
  register_entity<Nota3>(game, kNota3, "Nota3", note_type(false));
  register_entity<RevealZone>(game, kRevealZone, "RevealZone",
                              shaped_type(play::kRevealShape, 0, {}, false));
  register_entity<LaneSink>(game, kLaneSink, "LaneSink",
                            shaped_type(play::kSinkShape, 0, {}, false));
  // Each button meets the notes it judges (core/lanes.hpp); lane 1's also the tutorial's.
  register_entity<Cilindro>(
      game, kCilindro, "Cilindro",
      shaped_type(play::kButtonShape1, 600, {kLanes[0].note_type, kNotaTutorial}));
  register_entity<Cilindro2>(game, kCilindro2, "Cilindro2",
                             shaped_type(play::kButtonShape2, 600, {kLanes[1].note_type}));
  register_entity<Cilindro3>(game, kCilindro3, "Cilindro3",
                             shaped_type(play::kButtonShape3, 600, {kLanes[2].note_type}));
  register_entity<Tablero>(game, kTablero, "Tablero",
                           shaped_type(play::kTableroShape, 610, {kNota}));
  register_entity<Mouse>(game, kMouse, "mouse", type_at_depth(0));
  register_entity<Cola>(game, kCola, "Cola", type_at_depth(700));
  register_entity<Sujecion>(game, kSujecion, "Sujecion", type_at_depth(0));
  // Drawn over everything else of the play.
  register_entity<Pausa>(game, kPausa, "Pausa", type_at_depth(-1000000));
  register_entity<BotonPausa>(game, kBotonPausa, "BotonPausa",
                              shaped_type(play::kPauseShape, -900000));
}

}  // namespace tf
