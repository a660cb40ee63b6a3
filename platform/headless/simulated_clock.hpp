// The clock of a run with no real time in it: each frame lasts 1000000 / the screen's frame rate
// microseconds, or the next duration of a given list (the last one repeating).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tf {

class SimulatedClock {
 public:
  explicit SimulatedClock(std::vector<int64_t> frame_us = {}) : frame_us_(std::move(frame_us)) {}
  // The duration of the frame that begins now.
  int64_t next_frame(double fps);

 private:
  std::vector<int64_t> frame_us_;
  size_t next_ = 0;
};

}  // namespace tf
