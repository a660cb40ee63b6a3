#include "gameplay/sustains.hpp"

#include <algorithm>

#include "core/json.hpp"
#include "core/lanes.hpp"
#include "core/play_view.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"

namespace tf {

namespace {

Cola* make_tail(Game& game, const NoteBase& note, int lane) {
  auto* c = static_cast<Cola*>(game.rt.create(kCola, note.x, note.y - note.cola));
  c->lane = lane;
  c->largo = note.cola;
  c->beats_per_unit = note.cola > 0 ? note.cola_beats / note.cola : 0;
  return c;
}

}  // namespace

void draw_tail(Renderer& r, double at, double far, double near, int colour, double speed,
               bool near_stands) {
  const double cut = std::max(far, kNeckFarEnd);
  if (near <= cut) return;
  // Each end at its own pace, and every place between them in proportion.
  const double far_speed = far < kNeckFarEnd ? 0 : speed, near_speed = near_stands ? 0 : speed;
  Motion m;
  m.world.y = far_speed;
  m.stretch.y = (near_speed - far_speed) / (near - cut);
  m.origin.y = cut;
  r.set_motion(m);
  r.set_colour(colour);
  r.draw_box({-10, cut - at, 0.6}, {10, near - at, 3}, kNoTexture);
}

int lane_of_note(int note_type) {
  for (const LaneRow& row : kLanes) {
    if (row.note_type == note_type) return row.lane;
  }
  return 1;  // the tutorial's note
}

double Cola::passed() const {
  return std::clamp(y + largo - play::kButtonY, 0.0, largo);
}

void Cola::count(double to) {
  if (to <= counted) return;
  const double beats = (to - counted) * beats_per_unit;
  game().play.sustain.beats_held += beats;
  game().play.score.hold(beats);
  counted = to;
}

void Cola::end(bool to_the_end) {
  Game& g = game();
  if (to_the_end) count(largo);
  g.play.sustain.held_to_end += to_the_end;
  g.trace.event("sustain", [&](Json& j) {
    j.field("lane", lane)
        .field("beats", counted * beats_per_unit)
        .field("of", largo * beats_per_unit)
        .field("to_the_end", to_the_end);
  });
  if (to_the_end) {
    rt().remove(this);
    return;
  }
  // Let go early: the lead falls silent until the next hit, and what is left of the tail passes.
  if (G().Guitarras) g.audio.set_gain(*G().Guitarras, 0);
  held = false;
  largo -= counted;
}

void Cola::step() {
  // While the play stands still, so does a held sustain: it goes on if the lane is held then.
  if (G().pause != 0) return;
  y += G().velocidad * frame_delta(game());
  if (!held) {
    // Gone past the buttons and out of sight.
    if (y >= play::kSinkY) rt().remove(this);
    return;
  }
  const double now = passed();
  if (lane_held(game(), lane)) {
    count(now);
    if (now >= largo) end(true);
  } else {
    count(now);
    end(largo - now <= kReleaseSlack);
  }
}

void Cola::draw() {
  // Where the tail is drawn at the play's note speed, as the notes are.
  const PlayView& v = game().view;
  const double far = drawn_y(v, y), near = drawn_y(v, y + largo);
  Renderer& r = R();
  r.set_alpha_test(true);
  r.transform_identity();
  r.transform_add_translation(x, far, 0);
  if (held) {
    // The tail runs into the line, where a flat disc shows it held.
    const double line = play::kButtonY - far;
    draw_tail(r, far, far, std::min(near, play::kButtonY), lane_row(lane).note_colour,
              drawn_speed(game()), near >= play::kButtonY);
    r.set_motion({});
    r.set_colour(lane_row(lane).note_colour);
    r.draw_cylinder({-34, line - 28, 0}, {34, line + 28, 2}, kNoTexture, true, 24);
  } else {
    draw_tail(r, far, far, near, kTailLetGoColour, drawn_speed(game()), false);
  }
  r.transform_identity();
}

void Cola::report_fields(Json& out) const {
  out.field("lane", lane)
      .field("largo", largo)
      .field("held", held)
      .field("beats", counted * beats_per_unit);
}

void Sujecion::key_pressed(int code) {
  if (code == kCodeFocusLost) keys_.fill(0);
  for (int lane = 1; lane <= 3; ++lane) {
    int& k = keys_[static_cast<size_t>(lane)];
    if (code == lane_down_code(lane)) ++k;
    if (code == lane_up_code(lane)) k = std::max(0, k - 1);
  }
}

bool lane_held(Game& game, int lane) {
  Runtime& rt = game.rt;
  if (const Entity* judge = rt.first(lane_row(lane).judge_type)) {
    for (int i = 0; i < kMaxPointers; ++i) {
      const PointerState& p = rt.pointer(i);
      if (p.held && rt.point_in(*judge, p.x, p.y)) return true;
    }
  }
  const auto* keys = static_cast<const Sujecion*>(rt.first(kSujecion));
  return keys && keys->held(lane);
}

bool lane_sustaining(Game& game, int lane) {
  bool any = false;
  game.rt.for_each(kCola, [&](Entity& e) {
    const auto& c = static_cast<const Cola&>(e);
    any = any || (c.held && c.lane == lane);
  });
  return any;
}

void hold_tail(Game& game, const Entity& note, int lane) {
  const auto& n = static_cast<const NoteBase&>(note);
  if (n.cola <= 0) return;
  make_tail(game, n, lane)->held = true;
  ++game.play.sustain.heads_hit;
}

void pass_tail(Game& game, const Entity& note, int lane) {
  const auto& n = static_cast<const NoteBase&>(note);
  if (n.cola > 0) make_tail(game, n, lane);
}

}  // namespace tf
