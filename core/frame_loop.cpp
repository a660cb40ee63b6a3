#include "core/frame_loop.hpp"

#include <algorithm>

#include "core/game.hpp"

namespace tf {

namespace {

// Pointer events kept for a later frame grow older by the frames that pass meanwhile.
void age_held(Game& game, int64_t us) {
  for (PointerEvent& p : game.held_pointers) p.age_us += static_cast<double>(us);
}

StepResult wait_step(Game& game) {
  Runtime& rt = game.rt;
  age_held(game, game.platform.next_frame(rt.fps()));
  InputFrame in = game.platform.poll_input();
  if (in.quit_requested) return StepResult::kClosed;
  game.held_pointers.insert(game.held_pointers.end(), in.pointers.begin(), in.pointers.end());
  if (std::find(in.keys.begin(), in.keys.end(), kKeyBack) != in.keys.end()) {
    rt.call_off_held_change();
    return StepResult::kRan;
  }
  if (!rt.finish_held_change()) return StepResult::kWaiting;
  // What the new screen started is heard the platform's lead after this frame began, as after
  // any screen change.
  game.audio.end_frame();
  return StepResult::kRan;
}

}  // namespace

StepResult step_frame(Game& game) {
  if (game.stand_in) {
    const StepResult r = game.stand_in->step();
    if (r != StepResult::kEnded) return r;
    game.stand_in.reset();
    return StepResult::kRan;
  }
  Runtime& rt = game.rt;
  if (rt.change_held()) return wait_step(game);
  const int64_t us = game.platform.next_frame(rt.fps());
  game.audio.advance(us);
  InputFrame in = game.platform.poll_input();
  if (in.quit_requested) return StepResult::kClosed;
  if (!game.held_pointers.empty()) {
    age_held(game, us);
    in.pointers.insert(in.pointers.begin(), game.held_pointers.begin(), game.held_pointers.end());
    game.held_pointers.clear();
  }
  game.frame(us, in);
  game.audio.end_frame();
  if (rt.drew_last_frame()) {
    Renderer& r = game.renderer;
    if (game.draw_over) game.draw_over(r);
    r.begin_overlay();
    game.platform.ads().draw_overlay(r);
    r.end_overlay();
    r.end_frame();
  }
  if (rt.ended()) {
    game.platform.game_ended();
    return StepResult::kEnded;
  }
  return StepResult::kRan;
}

double loop_fps(const Game& game) {
  return game.stand_in ? game.stand_in->fps() : game.rt.fps();
}

uint64_t run_frames(Game& game, const LoopLimits& limits) {
  Runtime& rt = game.rt;
  std::string screen_before = rt.screen().name;
  uint64_t run = 0;
  while (!rt.ended()) {
    if (limits.frames && run >= *limits.frames) break;
    const StepResult step = step_frame(game);
    if (step == StepResult::kClosed) break;
    ++run;
    if (step == StepResult::kEnded) break;
    const std::string& now = rt.screen().name;
    if (limits.until && now != screen_before && now == *limits.until) break;
    // A screen can be left and entered again within one frame (retry); the trace shows that.
    screen_before = now;
  }
  return run;
}

}  // namespace tf
