// Paces the desktop game's frames on a monotonic clock: sleep until shortly before a frame is
// due, then spin, because a sleep may end late (by up to about a millisecond on a busy machine).
// The sleep is asked to the microsecond and the spin kept to that millisecond: spinning is CPU
// spent on nothing, each millisecond of it a frame 3 % of a core at 30 frames a second. Due times
// advance by whole periods, so a late frame shortens the next and the long-run rate is the
// screen's; a frame more than a period behind starts a new cadence instead of hurrying to catch up.
// The clock is a seam so that the cadence is tested on a simulated one.
#pragma once

#include <cstdint>

namespace tf {

class PacerClock {
 public:
  virtual ~PacerClock() = default;
  virtual uint64_t now() = 0;           // ticks
  virtual uint64_t frequency() = 0;     // ticks per second
  virtual void sleep_us(uint64_t) = 0;  // may oversleep
};

class FramePacer {
 public:
  static constexpr double kSpinSeconds = 0.001;

  explicit FramePacer(PacerClock& clock) : clock_(clock) {}

  // Waits until the next frame at fps is due; gives the previous frame's real duration in
  // microseconds (one period for the very first frame).
  int64_t next_frame(double fps);
  // When the frame just begun began, in the clock's ticks: the next duration is measured from it.
  uint64_t frame_start() const { return last_return_; }
  // How long until the next frame at fps is due (0 when it is, or before the first frame).
  double seconds_to_next(double fps);

 private:
  PacerClock& clock_;
  bool started_ = false;
  uint64_t due_ = 0;          // when the current frame was due
  uint64_t last_return_ = 0;  // when next_frame() last returned
};

// Pictures shown between frames at a display's rate: the display's next instant after `since_us`
// (counted from the frame's start, one instant every period_us), or -1 when the next frame comes
// first or too soon after it (less than margin_us later; to_frame_us from now): an instant missed
// while the last picture was drawn is skipped, never made up.
double next_refresh_us(double since_us, double period_us, double to_frame_us, double margin_us);

}  // namespace tf
