#include "gameplay/notes.hpp"

#include "core/json.hpp"
#include "gameplay/camara.hpp"
#include "gameplay/lane_buttons.hpp"
#include "gameplay/play_layout.hpp"
#include "gameplay/sustains.hpp"

namespace tf {

double frame_delta(Game& game) {
  return game.camera ? game.camera->frame_delta : 1.0;
}

double note_drift(Game& game) {
  return game.G.pause == 0 ? game.G.velocidad * frame_delta(game) : 0.0;
}

double drawn_speed(Game& game) {
  const auto us = static_cast<double>(game.rt.prev_frame_us());
  return us > 0 ? note_drift(game) * 1e6 / us * game.view.note_speed : 0;
}

void NoteBase::step() {
  // Not y += note_drift(): a note standing still keeps its y to the bit (-0 stays -0).
  if (G().pause == 0) y += note_drift(game());
  // Past its button's window untapped: missed in this frame, before any hit is judged. The far
  // edge's test first, as the play screen's buttons place it: most notes are far from it.
  if (y + info().shape.y1 >= play::kWindowEndEdge && type() != kNotaTutorial &&
      judge_fields(*this).activo == 1) {
    judge_passing(*this, row().judge_type);
  }
  // At another note speed a note comes into view where it is drawn over the far end of the neck,
  // which slower than 1x lies before the reveal zone.
  const PlayView& v = game().view;
  if (v.note_speed != 1 && !visible && drawn_y(v, y) > kRevealLineY) visible = true;
}

void NoteBase::overlap(Entity& other) {
  if (other.type() == kRevealZone) {
    visible = true;
  } else if (other.type() == kLaneSink) {
    G().Avance += G().ValorNota;
    pass_tail(game(), *this, lane_of_note(type()));
    rt().remove(this);
  }
}

void NoteBase::draw() {
  const PlayView& v = game().view;
  const double shown_y = drawn_y(v, y);
  // Faster than 1x a note revealed is still beyond the far end of the neck for a while.
  if (v.note_speed != 1 && shown_y <= kRevealLineY) return;
  Renderer& r = R();
  r.set_alpha_test(true);
  r.transform_identity();
  r.set_colour(row().note_colour);
  r.transform_add_translation(x, shown_y, 0);
  r.draw_cylinder({-45, -45, 0}, {45, 45, 15}, kNoTexture, true, 24);
  if (cola > 0) {
    // A missed head's tail counts for nothing: grey.
    const int c = judge_fields(*this).activo == 1 ? row().note_colour : kTailLetGoColour;
    draw_tail(r, shown_y, drawn_y(v, y - cola), shown_y, c, drawn_speed(game()), false);
  }
  r.transform_identity();
}

// The casts are unchecked: the entity must be a note. The result holds references, so writes
// change the note itself, and it must not be used after the note is gone.
JudgeFields judge_fields(Entity& note) {
  if (note.type() == kNota2) {
    auto& n = static_cast<Nota2&>(note);
    return {n.activo2, n.entro2, n.salio2, n.acierto2, n.presionado2};
  }
  auto& n = static_cast<PlainNote&>(note);
  return {n.activo, n.entro, n.salio, n.acierto, n.presionado};
}

double arrival_of(const Entity& note) {
  return -static_cast<const NoteBase&>(note).chart_y;
}

void PlainNote::report_fields(Json& out) const {
  out.field("activo", activo)
      .field("entro", entro)
      .field("salio", salio)
      .field("acierto", acierto)
      .field("presionado", presionado);
}

void Nota2::report_fields(Json& out) const {
  out.field("activo2", activo2)
      .field("entro2", entro2)
      .field("salio2", salio2)
      .field("acierto2", acierto2)
      .field("presionado2", presionado2);
}

}  // namespace tf
