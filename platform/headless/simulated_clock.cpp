/*
 * With a list, fps is ignored; without one the quotient is rounded, 60 fps giving 16667.
 */
#include "platform/headless/simulated_clock.hpp"

#include <algorithm>
#include <cmath>

namespace tf {

int64_t SimulatedClock::next_frame(double fps) {
  if (frame_us_.empty()) return static_cast<int64_t>(std::llround(1000000.0 / fps));
  return frame_us_[std::min(next_++, frame_us_.size() - 1)];
}

}  // namespace tf
