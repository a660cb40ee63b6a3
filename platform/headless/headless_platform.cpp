#include "platform/headless/headless_platform.hpp"

#include <cmath>

namespace tf {

HeadlessPlatform::HeadlessPlatform(std::filesystem::path save_dir, std::vector<int64_t> frame_us)
    : ini_(std::move(save_dir)), frame_us_(std::move(frame_us)) {}

int64_t HeadlessPlatform::next_frame(double fps) {
  int64_t us;
  if (frame_us_.empty()) {
    us = static_cast<int64_t>(std::llround(1000000.0 / fps));
  } else {
    us = frame_us_[std::min(next_, frame_us_.size() - 1)];
    ++next_;
  }
  ads_.advance(us);
  return us;
}

}  // namespace tf
