#include "platform/web/frame_limiter.hpp"

#include <algorithm>
#include <cmath>

namespace tf {

std::optional<int64_t> FrameLimiter::tick(double now_ms, double fps) {
  const double period = 1000.0 / (fps > 0 ? fps : 60);
  if (!started_) {
    started_ = true;
    last_ = now_ms;
    due_ = now_ms + period;
    return std::llround(period * 1000);
  }
  if (now_ms + std::min(kSlackMs, period / 4) < due_) return std::nullopt;
  const double elapsed = now_ms - last_;
  last_ = now_ms;
  due_ += period;
  // More than a frame behind (a slow frame, a busy page): keep no debt, start afresh from now.
  if (due_ <= now_ms) due_ = now_ms + period;
  return std::llround(std::max(0.0, elapsed) * 1000);
}

int64_t FrameLimiter::force(double now_ms, double fps) {
  const double period = 1000.0 / (fps > 0 ? fps : 60);
  const double elapsed = started_ ? std::max(0.0, now_ms - last_) : period;
  started_ = true;
  last_ = now_ms;
  due_ = now_ms + period;
  return std::llround(elapsed * 1000);
}

}  // namespace tf
