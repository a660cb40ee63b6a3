// Paces the game's frames on a browser's display callbacks. requestAnimationFrame calls at the
// display's rate (60, 90, 120 Hz...), while a screen asks for its own rate (27 or 30 frames per
// second): a game frame runs on the first callback at or just before its due time, and due times
// advance by whole periods, so the long-run rate is the screen's rate whatever the display's.
#pragma once

#include <cstdint>
#include <optional>

namespace tf {

class FrameLimiter {
 public:
  // A callback this close before the due time runs the frame: display callbacks come at whole
  // refresh intervals, so waiting for the next one would be up to a whole interval late.
  static constexpr double kSlackMs = 4;

  // Called on every display callback with its time stamp in milliseconds. When a game frame is
  // due, gives the previous frame's duration in microseconds (one period for the first frame
  // after a restart).
  std::optional<int64_t> tick(double now_ms, double fps);

  // The next tick starts a new cadence, as if it were the first: for a page coming back from the
  // background, whose pause is no frame's duration.
  void restart() { started_ = false; }
  // A frame run now, due or not (the last one before the page goes to the background): the
  // previous frame's duration, and the cadence starts again from now.
  int64_t force(double now_ms, double fps);

 private:
  bool started_ = false;
  double due_ = 0;   // when the next frame is due
  double last_ = 0;  // when the last frame ran
};

}  // namespace tf
