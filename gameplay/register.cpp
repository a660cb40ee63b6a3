#include "gameplay/register.hpp"

#include "gameplay/camara.hpp"
#include "gameplay/lane_buttons.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "gameplay/start3d.hpp"

namespace tf {

namespace {
TypeInfo shaped(Rect r, int depth, std::vector<int> overlaps = {}, bool visible = true) {
  TypeInfo t;
  t.has_shape = true;
  t.shape = r;
  t.depth = depth;
  t.visible = visible;
  t.overlap_types = std::move(overlaps);
  return t;
}
TypeInfo plain(int depth) {
  TypeInfo t;
  t.depth = depth;
  return t;
}
}  // namespace

void register_gameplay(Game& game) {
  register_entity<Start3d>(game, kStart3d, "Start3d", plain(0));
  register_entity<Camara>(game, kCamara, "Camara", plain(100000));
  const std::vector<int> note_contacts = {kRevealZone, kLaneSink};
  register_entity<Nota>(game, kNota, "Nota", shaped(play::kNoteShape, 700, note_contacts, false));
  register_entity<NotaTutorial>(game, kNotaTutorial, "NotaTutorial",
                                shaped(play::kNoteShape, 700, note_contacts, true));
  register_entity<Nota2>(game, kNota2, "Nota2",
                         shaped(play::kNoteShape, 700, note_contacts, false));
  register_entity<Nota3>(game, kNota3, "Nota3",
                         shaped(play::kNoteShape, 700, note_contacts, false));
  register_entity<RevealZone>(game, kRevealZone, "RevealZone",
                              shaped(play::kRevealShape, 0, {}, false));
  register_entity<LaneSink>(game, kLaneSink, "LaneSink", shaped(play::kSinkShape, 0, {}, false));
  register_entity<Cilindro>(game, kCilindro, "Cilindro",
                            shaped(play::kButtonShape1, 600, {kNota, kNotaTutorial}));
  register_entity<Cilindro2>(game, kCilindro2, "Cilindro2",
                             shaped(play::kButtonShape2, 600, {kNota2}));
  register_entity<Cilindro3>(game, kCilindro3, "Cilindro3",
                             shaped(play::kButtonShape3, 600, {kNota3}));
  register_entity<Tablero>(game, kTablero, "Tablero", shaped(play::kTableroShape, 610, {kNota}));
  register_entity<Mouse>(game, kMouse, "mouse", plain(0));
}

}  // namespace tf
