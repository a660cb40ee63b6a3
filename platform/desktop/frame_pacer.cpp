/*
 * Holds each frame back until a due time kept in clock ticks, and reports how long the frame
 * before it really took. The long part of a wait goes to the clock's sleep and the last
 * millisecond is spun. The same due time tells how much of the wait is left, which a free function
 * weighs when it picks a display instant between two frames.
 */
#include "platform/desktop/frame_pacer.hpp"

#include <cmath>

namespace tf {

int64_t FramePacer::next_frame(double fps) {
  const double freq = static_cast<double>(clock_.frequency());
  const double period_s = fps > 0 ? 1.0 / fps : 1.0 / 60;
  const auto period = static_cast<uint64_t>(std::llround(period_s * freq));
  int64_t us;
  if (!started_) {
    started_ = true;
    due_ = clock_.now();
    us = std::llround(period_s * 1e6);
  } else {
    const uint64_t target = due_ + period;
    uint64_t now = clock_.now();
    if (now < target) {
      const double left = static_cast<double>(target - now) / freq;
      if (left > kSpinSeconds)
        clock_.sleep_us(static_cast<uint64_t>(std::llround((left - kSpinSeconds) * 1e6)));
      while ((now = clock_.now()) < target) {
      }
    }
    // Keep the cadence, unless more than a frame behind: then start afresh from now.
    due_ = now - target > period ? now : target;
    us = std::llround(static_cast<double>(now - last_return_) / freq * 1e6);
  }
  last_return_ = clock_.now();
  return us;
}

double next_refresh_us(double since_us, double period_us, double to_frame_us, double margin_us) {
  if (!(period_us > 0)) return -1;
  // With since_us 20000 and period_us 16000, floor(1.25) + 1 = 2 gives the instant at 32000.
  const double next = (std::floor(since_us / period_us) + 1) * period_us;
  return to_frame_us < next - since_us + margin_us ? -1 : next;
}

double FramePacer::seconds_to_next(double fps) {
  if (!started_) return 0;
  const double freq = static_cast<double>(clock_.frequency());
  const double period_s = fps > 0 ? 1.0 / fps : 1.0 / 60;
  const double due = static_cast<double>(due_) + period_s * freq;
  const double now = static_cast<double>(clock_.now());
  return now < due ? (due - now) / freq : 0;
}

}  // namespace tf
