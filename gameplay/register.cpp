#include "gameplay/register.hpp"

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
  register_entity<Nota>(game, kNota, "Nota",
                        shaped_type(play::kNoteShape, 700, note_contacts, false));
  register_entity<NotaTutorial>(game, kNotaTutorial, "NotaTutorial",
                                shaped_type(play::kNoteShape, 700, note_contacts, true));
  register_entity<Nota2>(game, kNota2, "Nota2",
                         shaped_type(play::kNoteShape, 700, note_contacts, false));
  register_entity<Nota3>(game, kNota3, "Nota3",
                         shaped_type(play::kNoteShape, 700, note_contacts, false));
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
