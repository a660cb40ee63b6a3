// The offscreen platform: the GL renderer drawing into an EGL framebuffer with no display, with
// the headless platform's simulated clock and mixer, so a run is exactly as reproducible as a
// headless one. Writes one chosen frame as PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/platform_base.hpp"
#include "platform/gl/gl_renderer.hpp"
#include "platform/headless/headless_audio.hpp"
#include "platform/headless/simulated_clock.hpp"
#include "platform/offscreen/offscreen_context.hpp"
#include "platform/platform.hpp"

namespace tf {

struct OffscreenOptions {
  std::filesystem::path assets_dir;
  std::filesystem::path save_dir;
  // Simulated frame durations in microseconds, the last one repeating; empty: 1000000 / fps.
  std::vector<int64_t> frame_us;
  // Written once the frame numbered at_frame (the first frame is 1) has been drawn; if that
  // frame draws nothing, the picture shown then (the last one drawn) is written by
  // finish_screenshot().
  std::filesystem::path screenshot;
  uint64_t at_frame = 0;
  // Pictures a second: between two frames, the last frame shown again moved on at every 1 /
  // display_hz s of the simulated clock (0: one picture a frame). The screenshot is the picture
  // at_refresh after frame at_frame's own (0: that frame's).
  double display_hz = 0;
  uint64_t at_refresh = 0;
  int width = static_cast<int>(kDesignWidth), height = static_cast<int>(kDesignHeight);
};

class OffscreenPlatform final : public PlatformBase {
 public:
  // Throws std::runtime_error when no offscreen GL ES 3.0 context can be made.
  explicit OffscreenPlatform(OffscreenOptions options);
  ~OffscreenPlatform() override;

  Renderer& renderer() override { return *renderer_; }
  Audio& audio() override { return audio_; }
  int64_t next_frame(double fps) override;
  InputFrame poll_input() override { return {}; }

  GlRenderer& gl_renderer() { return *renderer_; }
  HeadlessAudio& headless_audio() { return audio_; }
  uint64_t frame() const { return frame_; }
  // Pictures shown between frames so far.
  uint64_t refreshes() const { return refreshes_; }
  bool screenshot_written() const { return shot_.result == ShotResult::kWritten; }

  enum class ShotResult { kWritten, kNotReached, kNothingDrawn, kFailed };
  struct Shot {
    ShotResult result = ShotResult::kNotReached;
    std::string error;  // why the file could not be written
  };
  // After the run: the screenshot as it stands, written now if its frame came but drew nothing.
  Shot finish_screenshot();
  // RGBA of the last drawn frame, top row first, width() x height().
  std::vector<uint8_t> last_frame_pixels() const;
  int width() const { return options_.width; }
  int height() const { return options_.height; }
  // Waits until the GPU (the software rasteriser) has drawn everything handed over.
  void finish() { context_->finish(); }
  // Writes the last drawn frame as PNG; false on failure, with the reason in *error.
  bool write_png(const std::filesystem::path& file, std::string* error = nullptr) const;

 private:
  void write_shot();
  OffscreenOptions options_;
  std::unique_ptr<OffscreenContext> context_;
  std::unique_ptr<GlRenderer> renderer_;
  HeadlessAudio audio_;
  SimulatedClock clock_;
  uint64_t frame_ = 0;
  uint64_t frames_drawn_ = 0;
  uint64_t refresh_ = 0;  // of the picture being shown: 0 for a frame's own
  uint64_t refreshes_ = 0;
  void show_refreshes(int64_t frame_us);
  Shot shot_;
};

}  // namespace tf
