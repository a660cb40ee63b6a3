#include "core/frame_loop.hpp"

#include "core/game.hpp"

namespace tf {

uint64_t run_frames(Game& game, const LoopLimits& limits) {
  Runtime& rt = game.rt;
  std::string screen_before = rt.screen().name;
  uint64_t run = 0;
  while (!rt.ended()) {
    if (limits.frames && run >= *limits.frames) break;
    const int64_t us = game.platform.next_frame(rt.fps());
    game.audio.advance(us);
    InputFrame in = game.platform.poll_input();
    if (in.quit_requested) break;
    game.frame(us, in);
    ++run;
    if (rt.drew_last_frame()) {
      Renderer& r = game.renderer;
      r.begin_overlay();
      game.platform.ads().draw_overlay(r);
      r.end_overlay();
      r.end_frame();
    }
    const std::string& now = rt.ended() ? screen_before : rt.screen().name;
    if (limits.until && now != screen_before && now == *limits.until) break;
    // A screen can be left and entered again within one frame (retry); the trace shows that.
    screen_before = now;
  }
  if (rt.ended()) game.platform.game_ended();
  return run;
}

}  // namespace tf
