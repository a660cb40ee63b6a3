#include "gameplay/lane_buttons.hpp"

#include "core/json.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "gameplay/sustains.hpp"

namespace tf {

namespace {
// The first pointer 0..3 that went down this frame inside the caller's shape, or none.
const PointerState* pointer_pressed_in(const Entity& caller) {
  Runtime& rt = caller.rt();
  for (int i = 0; i < kMaxPointers; ++i) {
    const PointerState& p = rt.pointer(i);
    if (p.went_down && rt.point_in(caller, p.x, p.y)) return &p;
  }
  return nullptr;
}
}  // namespace

int mouse_sprite_check_pressed(const Entity& caller) {
  return pointer_pressed_in(caller) ? 1 : 0;
}

void LaneJudge::create() {
  // Lefty: the button stands mirrored with its lane (its shape is mirrored too, by Start3d).
  if (game().view.lefty) x = kPlayFieldWidth - x;
}

// A button spanning y 653 to 797 is tested as 633 to 777. A note centred at 790, 10 units deep
// each way, still touches the button but fails here, and judge needs that gap to see a note leave.
bool LaneJudge::window_holds(int note_type) const {
  return rt().overlaps_type(*this, 0, -play::kWindowShift, note_type);
}

bool LaneJudge::in_window(const Entity& note) const {
  const Rect w = rt().world_shape(*this, 0, -play::kWindowShift), n = rt().world_shape(note);
  return n.x1 < w.x2 && w.x1 < n.x2 && n.y1 < w.y2 && w.y1 < n.y2;
}

bool LaneJudge::past_window(const Entity& note) const {
  return rt().world_shape(note).y1 >= rt().world_shape(*this, 0, -play::kWindowShift).y2;
}

void judge_passing(Entity& note, int judge_type) {
  Entity* judge = note.rt().first(judge_type);
  if (!judge) return;
  auto& j = static_cast<LaneJudge&>(*judge);
  if (j.past_window(note)) j.miss(note);
}

void LaneJudge::step() {
  double& flag = effect_flag();
  if (flag == 1) {
    // The flag clears on the fifth step that finds it set. Another hit meanwhile does not restart
    // the count.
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

void LaneJudge::judge(Entity& note, bool always_in_window) {
  JudgeFields f = judge_fields(note);
  if (f.activo != 1) return;
  if (!always_in_window && !in_window(note)) {
    // Over the button but out of its window: the note is in the last 20 units of its passage.
    miss(note);
    return;
  }
  window_frame_ = rt().frame_number();
  f.entro = 1;
  if (const std::optional<double> at = press_us()) {
    hit(note, *at);
  } else if (f.presionado == 0) {
    f.acierto = 0;
  }
}

void LaneJudge::hit(Entity& note, double press_us) {
  JudgeFields f = judge_fields(note);
  GameGlobals& g = G();
  Game& gm = game();
  f.acierto = 1;
  f.presionado = 1;
  if (g.Guitarras) gm.audio.set_gain(*g.Guitarras, 1);
  g.AvanceAcierto += g.ValorNota;
  g.Avance += g.ValorNota;
  g.ContadorAciertos += 1;
  const bool tutorial = note.type() == kNotaTutorial;
  // How far from the note's arrival at the hit line the press came: where the note stands at the
  // frame's start (as judged, the input offset included) against the line, in time, less how
  // long before that start the press itself was made. The tutorial's note waits at the button
  // for its tap, so that one has no timing.
  PlayRecord& p = gm.play;
  const bool timed = !tutorial && p.units_per_ms > 0;
  const double press_ms_before_frame = (rt().clock_us() - press_us) / 1000;
  const double offset_ms =
      timed ? (note.y - p.input_units - play::kButtonY) / p.units_per_ms - press_ms_before_frame
            : 0;
  const Grade grade = p.hit(timed, offset_ms, arrival_of(note));
  p.lane_feedback[static_cast<size_t>(lane() - 1)] = {rt().frame_number(), false, grade, offset_ms,
                                                      timed};
  gm.trace.event("hit", [&](Json& j) {
    j.field("judge", info().name)
        .field("lane", lane())
        .field("note", note.info().name)
        .field("y", note.y)
        .field("offset_ms", offset_ms)
        .field("grade", grade_row(grade).name);
  });
  hold_tail(gm, note, lane());
  rt().remove(&note);
  g.hue = rt().random(1, 255);
  effect_flag() = 1;
  if (tutorial) {
    g.pause = 0;
    gm.audio.resume_all();
  }
}

void LaneJudge::miss(Entity& note) {
  JudgeFields f = judge_fields(note);
  if (f.activo != 1) return;
  f.entro = 1;
  f.salio = 1;
  f.acierto = 0;
  f.activo = 0;
  Game& gm = game();
  if (G().Guitarras) gm.audio.set_gain(*G().Guitarras, 0);
  gm.play.miss(arrival_of(note));
  gm.play.lane_feedback[static_cast<size_t>(lane() - 1)] = {rt().frame_number(), true, Grade::kGood,
                                                            0, false};
  gm.trace.event("miss", [&](Json& j) {
    j.field("judge", info().name)
        .field("lane", lane())
        .field("note", note.info().name)
        .field("y", note.y);
  });
}

std::optional<double> LaneJudge::press_us() const {
  if (const PointerState* p = pointer_pressed_in(*this)) return p->down_us;
  if (key_frame_ == rt().frame_number()) return key_us_;
  return std::nullopt;
}

void LaneJudge::key_pressed(int code) {
  if (!takes_keys()) return;
  if (code == lane_down_code(lane())) {
    key_frame_ = rt().frame_number();
    key_us_ = rt().input_us();
    pointer_pressed();
  } else if (code == lane_up_code(lane())) {
    pointer_released();
  }
}

void LaneJudge::note_press() {
  press_frame_ = rt().frame_number();
}

void LaneJudge::end_step() {
  const uint64_t now = rt().frame_number();
  if (press_frame_ != now || window_frame_ == now || window_holds(judged_type())) return;
  G().shake = 1;
  game().trace.event("shake",
                     [&](Json& j) { j.field("judge", info().name).field("lane", lane()); });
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
    // Still up once the ring has had its five frames: a hit raised the flag again as it fell, in
    // a stream of hits. That hit's ring starts anew instead of growing on over the buttons.
    if (tamano >= 60) {
      tamano = 45;
      tamanoy = 36;
    }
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
    // Set before judge runs, because a tap in this same frame makes judge put pause back to 0.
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
  note_press();
}
void Cilindro::pointer_released() {
  presionados2 = 0;
}

void LaneButton::pointer_pressed() {
  presionado = 1;
  note_press();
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
