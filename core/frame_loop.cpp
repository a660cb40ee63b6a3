#include "core/frame_loop.hpp"

#include "core/game.hpp"

namespace tf {

StepResult step_frame(Game& game) {
  Runtime& rt = game.rt;
  const int64_t us = game.platform.next_frame(rt.fps());
  game.audio.advance(us);
  InputFrame in = game.platform.poll_input();
  if (in.quit_requested) return StepResult::kClosed;
  game.frame(us, in);
  game.audio.end_frame();
  if (rt.drew_last_frame()) {
    Renderer& r = game.renderer;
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
