// The headless platform: no window, no sound device, a simulated clock. Each frame lasts
// 1000000 / the screen's frame rate microseconds, or the next duration of a given list (the last
// one repeating). Runs go as fast as the machine allows.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/common/house_ads.hpp"
#include "platform/common/ini_file.hpp"
#include "platform/headless/headless_audio.hpp"
#include "platform/headless/headless_renderer.hpp"
#include "platform/platform.hpp"

namespace tf {

class HeadlessPlatform final : public Platform {
 public:
  explicit HeadlessPlatform(std::filesystem::path save_dir, std::vector<int64_t> frame_us = {});

  Renderer& renderer() override { return renderer_; }
  Audio& audio() override { return audio_; }
  IniStore& ini() override { return ini_; }
  AdService& ads() override { return ads_; }
  int64_t next_frame(double fps) override;
  InputFrame poll_input() override { return {}; }
  void set_double_tap_is_right_click(bool on) override { double_tap_right_click_ = on; }

  HeadlessRenderer& headless_renderer() { return renderer_; }
  HeadlessAudio& headless_audio() { return audio_; }
  HouseAds& house_ads() { return ads_; }
  FileIniStore& file_ini() { return ini_; }
  bool double_tap_is_right_click() const { return double_tap_right_click_; }

 private:
  HeadlessRenderer renderer_;
  HeadlessAudio audio_;
  FileIniStore ini_;
  HouseAds ads_;
  std::vector<int64_t> frame_us_;
  size_t next_ = 0;
  bool double_tap_right_click_ = true;
};

}  // namespace tf
