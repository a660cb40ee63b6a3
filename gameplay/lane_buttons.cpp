#include "gameplay/lane_buttons.hpp"

#include "core/json.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"

namespace tf {

int mouse_sprite_check_pressed(const Entity& caller) {
  Runtime& rt = caller.rt();
  for (int i = 0; i < kMaxPointers; ++i) {
    const PointerState& p = rt.pointer(i);
    if (p.went_down && rt.point_in(caller, p.x, p.y)) return 1;
  }
  return 0;
}

void LaneJudge::create() {
  // Lefty: the button stands mirrored with its lane (its shape is mirrored too, by Start3d).
  if (game().view.lefty) x = kPlayFieldWidth - x;
}

bool LaneJudge::window_holds(int note_type) const {
  return rt().overlaps_type(*this, 0, -play::kWindowShift, note_type);
}

void LaneJudge::step() {
  double& flag = effect_flag();
  if (flag == 1) {
    conteo += 1;
    if (conteo >= 5) {
      flag = 0;
      conteo = 0;
    }
  }
}

void LaneJudge::overlap(Entity& other) {
  if (other.type() == judged_type()) judge(other);
}

void LaneJudge::judge(Entity& note, bool in_window) {
  JudgeFields f = judge_fields(note);
  if (f.activo != 1) return;
  GameGlobals& g = G();
  Game& gm = game();
  if (in_window || window_holds(note.type())) {
    f.entro = 1;
    if (pressed_this_frame()) {
      f.acierto = 1;
      f.presionado = 1;
      if (g.Guitarras) gm.audio.set_gain(*g.Guitarras, 1);
      g.AvanceAcierto += g.ValorNota;
      g.Avance += g.ValorNota;
      g.ContadorAciertos += 1;
      const bool tutorial = note.type() == kNotaTutorial;
      // How late the tap came: where the note was judged, against the hit line, in time. The
      // tutorial's note waits at the button for its tap, so that one has no timing.
      PlayRecord& p = gm.play;
      const double judged_y = note.y - (tutorial ? 0 : p.input_units);
      p.hit(!tutorial && p.units_per_ms > 0,
            p.units_per_ms > 0 ? (judged_y - play::kButtonY) / p.units_per_ms : 0);
      gm.trace.event("hit", [&](Json& j) {
        j.field("judge", info().name)
            .field("lane", lane())
            .field("note", note.info().name)
            .field("y", note.y);
      });
      rt().remove(&note);
      g.hue = rt().random(1, 255);
      effect_flag() = 1;
      if (tutorial) {
        g.pause = 0;
        gm.audio.resume_all();
      }
    } else if (f.presionado == 0) {
      f.acierto = 0;
    }
  } else {
    if (f.entro == 1) f.salio = 1;
    if (f.acierto == 0 && f.salio == 1) {
      if (g.Guitarras) gm.audio.set_gain(*g.Guitarras, 0);
      f.activo = 0;
      gm.play.miss();
      gm.trace.event("miss", [&](Json& j) {
        j.field("judge", info().name)
            .field("lane", lane())
            .field("note", note.info().name)
            .field("y", note.y);
      });
    }
  }
}

bool LaneJudge::pressed_this_frame() const {
  return mouse_sprite_check_pressed(*this) == 1 || key_frame_ == rt().frame_number();
}

void LaneJudge::key_pressed(int code) {
  if (!takes_keys()) return;
  if (code == lane_down_code(lane())) {
    key_frame_ = rt().frame_number();
    pointer_pressed();
  } else if (code == lane_up_code(lane())) {
    pointer_released();
  }
}

void LaneJudge::empty_press_test() {
  if (!window_holds(judged_type())) {
    G().shake = 1;
    game().trace.event("shake",
                       [&](Json& j) { j.field("judge", info().name).field("lane", lane()); });
  }
}

void LaneJudge::draw_body() {
  if (pressed_look()) {
    R().draw_box({-45, -36, 0.9}, {45, 36, 1}, texture());
  } else {
    R().draw_box({-45, -36, 15.9}, {45, 36, 16}, texture());
  }
}

void LaneJudge::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  r.set_alpha_test(true);
  r.transform_identity();
  r.set_colour(make_colour(207, 216, 220));
  r.transform_add_translation(x, y, 0);
  draw_body();
  r.transform_identity();
  if (effect_flag() == 1) {
    r.set_colour(row().ring_colour);
    tamano += 3;
    tamanoy += 3;
    const double cx = lane_x(game().view, row());
    r.draw_cylinder({cx - tamano, 720 - tamanoy, row().ring_bottom},
                    {cx + tamano, 720 + tamanoy, 0.8}, kNoTexture, true, 24);
  } else {
    tamano = 45;
    tamanoy = 36;
  }
}

void Cilindro::overlap(Entity& other) {
  if (other.type() == kNotaTutorial) {
    // The halt holds in every frame the tutorial note overlaps the button, whatever its state.
    GameGlobals& g = G();
    g.pause = 1;
    rt().set_type_visible(kPausePrompt, true);
    if (g.Pista) game().audio.pause(*g.Pista);
    if (g.Guitarras) game().audio.pause(*g.Guitarras);
    // The halted note is always hittable: it normally comes to rest inside the window, but one
    // long frame (a phone waking up) can carry it into the last 20 units of its passage, where
    // no tap ever could hit it and the halt would never end.
    judge(other, /*in_window=*/true);
    return;
  }
  LaneJudge::overlap(other);
}

void Cilindro::pointer_pressed() {
  presionados2 = 1;
  empty_press_test();
}
void Cilindro::pointer_released() {
  presionados2 = 0;
}

void LaneButton::pointer_pressed() {
  presionado = 1;
  empty_press_test();
}
void LaneButton::pointer_released() {
  presionado = 0;
}

void Tablero::draw_body() {
  R().draw_box({-240, -240, 15.9}, {240, 240, 16}, texture());
}

namespace {
void report_judge(Json& out, const LaneJudge& j) {
  out.field("conteo", j.conteo).field("tamano", j.tamano).field("tamanoy", j.tamanoy);
}
}  // namespace

void Cilindro::report_fields(Json& out) const {
  report_judge(out, *this);
  out.field("presionados2", presionados2);
}
void LaneButton::report_fields(Json& out) const {
  report_judge(out, *this);
  out.field("presionado", presionado);
}
void Tablero::report_fields(Json& out) const {
  report_judge(out, *this);
}

void Mouse::create() {
  game().platform.set_double_tap_is_right_click(false);
}

}  // namespace tf
