// The stage: lights, neck, side limits, lane lines, fret bars and the hit-zone slab.
#include "core/json.hpp"
#include "core/lanes.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/play_layout.hpp"
#include "stage/stage.hpp"

namespace tf {

// 4210752 is 0x404040, 64 in each colour channel: a dim grey ambient level.
void Luz::create() {
  R().set_ambient(4210752);
}

void Luz::draw() {
  Renderer& r = R();
  r.light_define_point(1, {x, y, 500}, 40000, 16777215);
  r.light_enable(1, true);
  r.light_define_direction(2, {1, 0, -1}, 16777215);
}

void Luz2::create() {
  R().set_ambient(4210752);
}

void Luz2::draw() {
  Renderer& r = R();
  r.light_define_direction(2, {1, 0, -1}, 16777215);
  r.light_define_point(2, {x, y, -290}, 40000, 16777215);
  r.light_enable(1, true);
}

// The cylinder's axis runs along z from 800 to -800, and the 90 degree turn about x lays it along
// y. It spans x -20 to 500, 20 past each edge of the 480-wide play screen. Alpha testing and its
// threshold of 40 stay set afterwards.
void Mastil::draw() {
  Renderer& r = R();
  r.transform_identity();
  r.set_alpha_test(true);
  r.set_alpha(1);
  r.set_alpha_test_ref(40);
  r.set_colour(16777215);
  r.transform_add_rotation_x(90);
  r.draw_cylinder({-20, 1, 800}, {500, 30, -800}, 9, true, 24);
  r.transform_identity();
}

void Limite::draw() {
  Renderer& r = R();
  r.transform_identity();
  r.set_colour(4210752);
  r.transform_add_translation(x, y, 0);
  r.draw_box({-10, -750, 0}, {10, 800, 0}, 0);
  r.transform_identity();
}

void Line2::draw() {
  Renderer& r = R();
  r.transform_identity();
  r.set_colour(16777215);
  r.transform_add_translation(x, y, 0);
  r.draw_box({-2, -800, 0}, {2, 680, 0.5}, kNoTexture);
  r.transform_identity();
}

void Trasto::step() {
  if (G().pause == 0) y += G().velocidad * frame_delta(game());
  // Out of view for good: removed, so that a long song keeps only the bars on the neck.
  if (y > play::kFretGoneY) rt().remove(this);
}

void Trasto::draw() {
  // Faster notes: the bars scroll with them, and come into view where they would at 1x.
  const PlayView& v = game().view;
  const double shown_y = drawn_y(v, y);
  if (v.note_speed != 1 && shown_y < play::kFretY) return;
  Renderer& r = R();
  r.transform_identity();
  r.set_alpha(1);
  r.set_colour(kLightBlueGrey);
  r.transform_add_translation(x, shown_y, 0);
  r.draw_box({-230, 0, 0}, {230, 15, 2}, 8);
  r.transform_identity();
}

void Base::draw() {
  Renderer& r = R();
  r.set_alpha(1);
  r.set_alpha_test(true);
  r.transform_identity();
  r.set_colour(kLightBlueGrey);
  r.transform_add_translation(x, y, 0);
  r.draw_box({-250, -72, 0}, {250, 72, 0.1}, 10);
  r.transform_identity();
  // Lane 1's hit also lights the slab, in a wider ring.
  const LaneRow& lane = kLanes[0];
  if (G().*lane.effect == 1) {
    // As the button's ring: a stream of hits starts a new ring each time, never a wider one.
    if (tamano >= 70) tamano = 45;
    r.set_colour(lane.ring_colour);
    tamano += 5;
    const double cx = lane_x(game().view, lane);
    r.draw_cylinder({cx - tamano, 720 - tamano, -15}, {cx + tamano, 720 + tamano, -1}, kNoTexture,
                    true, 24);
  } else {
    tamano = 45;
  }
}

void Base::report_fields(Json& out) const {
  out.field("tamano", tamano);
}

}  // namespace tf
