#include "gameplay/autoplay.hpp"

#include <array>
#include <limits>
#include <memory>

#include "core/game.hpp"
#include "core/lanes.hpp"
#include "gameplay/lane_buttons.hpp"
#include "gameplay/notes.hpp"
#include "gameplay/pausa.hpp"
#include "gameplay/play_layout.hpp"
#include "gameplay/sustains.hpp"

namespace tf {

namespace {

bool overlap(const Rect& a, const Rect& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// Will a still-judged note of the type lie inside the judge's window once this frame's motion is
// done, in the frame that brings it nearest the hit line (or in the last one before it would
// leave the window, should the frames grow longer)? The bot taps then, as a player with perfect
// timing would.
bool due(Game& game, const Entity& judge, int note_type, double step) {
  Runtime& rt = game.rt;
  const Rect button = rt.world_shape(judge);
  const Rect window = rt.world_shape(judge, 0, -play::kWindowShift);
  bool hit = false;
  // Only those near the button can be due (a unit more, against rounding).
  const double near = button.y1 - step - 51;
  rt.for_each_near(note_type, near, std::numeric_limits<double>::infinity(), [&](Entity& n) {
    if (hit || n.y + step + 50 < button.y1 || judge_fields(n).activo != 1)
      return;  // far up the neck
    const Rect shape = rt.world_shape(n, 0, step);
    if (!overlap(shape, button) || !overlap(shape, window)) return;
    // Where the note is judged to stand, against the line (the input offset included).
    const double judged = n.y + step - game.play.input_units;
    hit = judged >= play::kButtonY - step / 2 || shape.y1 + step >= window.y2;
  });
  return hit;
}

struct Bot {
  std::array<bool, 3> held{};
};

}  // namespace

void install_autoplay(Game& game) {
  auto bot = std::make_shared<Bot>();
  Game* g = &game;
  game.extra_input = [g, bot](InputFrame& in) {
    Runtime& rt = g->rt;
    for (int lane = 0; lane < 3; ++lane) {
      // A sustain is held to its end.
      if (bot->held[lane] && !lane_sustaining(*g, lane + 1)) {
        const PointerState& p = rt.pointer(lane);
        in.pointers.push_back({PointerEvent::Kind::kUp, lane, p.x, p.y});
        bot->held[lane] = false;
      }
    }
    if (g->G.Room != "Juego") return;
    // A paused play takes no presses, and a touch would go on with it.
    if (const Entity* p = rt.first(kPausa); p && static_cast<const Pausa*>(p)->holds()) return;
    // The motion this frame will apply, from the frame factor the camera is about to compute.
    const double factor = g->G.desired_fps / 1000000.0 * static_cast<double>(rt.prev_frame_us());
    const double step = g->G.pause == 0 ? g->G.velocidad * factor : 0;
    for (int lane = 0; lane < 3; ++lane) {
      Entity* judge = rt.first(kLanes[lane].judge_type);
      if (!judge) continue;
      bool tap = due(*g, *judge, kLanes[lane].note_type, step);
      // The halted tutorial note is hittable wherever it rests on the button.
      if (lane == 0 && g->G.pause == 1) tap = tap || rt.overlaps_type(*judge, 0, 0, kNotaTutorial);
      if (!tap) continue;
      const Rect r = rt.world_shape(*judge);
      in.pointers.push_back(
          {PointerEvent::Kind::kDown, lane, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2});
      bot->held[lane] = true;
    }
  };
}

}  // namespace tf
