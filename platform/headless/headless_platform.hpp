// The headless platform: no window, no sound device, a simulated clock. Each frame lasts
// 1000000 / the screen's frame rate microseconds, or the next duration of a given list (the last
// one repeating). Runs go as fast as the machine allows.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/common/platform_base.hpp"
#include "platform/headless/headless_audio.hpp"
#include "platform/headless/headless_renderer.hpp"
#include "platform/headless/simulated_clock.hpp"

namespace tf {

class HeadlessPlatform final : public PlatformBase {
 public:
  explicit HeadlessPlatform(std::filesystem::path save_dir, std::vector<int64_t> frame_us = {});

  Renderer& renderer() override { return renderer_; }
  Audio& audio() override { return audio_; }
  int64_t next_frame(double fps) override;
  InputFrame poll_input() override { return {}; }

  HeadlessRenderer& headless_renderer() { return renderer_; }
  HeadlessAudio& headless_audio() { return audio_; }

 private:
  HeadlessRenderer renderer_;
  HeadlessAudio audio_;
  SimulatedClock clock_;
};

}  // namespace tf
