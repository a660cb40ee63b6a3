/*
 * Passes each simulated frame duration through the base class's frame_passed() and returns what
 * that gives back.
 */
#include "platform/headless/headless_platform.hpp"

namespace tf {

HeadlessPlatform::HeadlessPlatform(std::filesystem::path save_dir, std::vector<int64_t> frame_us)
    : PlatformBase(std::move(save_dir)), clock_(std::move(frame_us)) {}

int64_t HeadlessPlatform::next_frame(double fps) {
  return frame_passed(clock_.next_frame(fps));
}

}  // namespace tf
