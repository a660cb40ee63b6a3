/*
 * Runs the GL renderer on simulated time and saves at most one picture of the run. next_frame()
 * first shows the in-between pictures of the frame just over, then moves frame_ on; on_present
 * compares frame_ and refresh_ with the options to decide when to write. shot_ leaves kNotReached
 * at the first attempt, which stops any later one, and finish_screenshot() settles what is still
 * open when the run ends.
 */
#include "platform/offscreen/offscreen_platform.hpp"

#include <stb_image_write.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tf {

OffscreenPlatform::OffscreenPlatform(OffscreenOptions options)
    : PlatformBase(options.save_dir), options_(std::move(options)), clock_(options_.frame_us) {
  // The context comes first, since its constructor makes it current for the renderer created next.
  context_ = std::make_unique<OffscreenContext>(options_.width, options_.height);
  if (!context_->ok())
    throw std::runtime_error("no offscreen OpenGL ES 3.0 context: " + context_->error());
  renderer_ = std::make_unique<GlRenderer>(GlRendererOptions{options_.assets_dir, {}});
  renderer_->set_display_size(options_.width, options_.height);
  ads_.set_display_size(options_.width, options_.height);
  renderer_->on_present = [this] {
    ++frames_drawn_;
    if (shot_.result == ShotResult::kNotReached && !options_.screenshot.empty() &&
        frame_ >= options_.at_frame &&
        (frame_ > options_.at_frame || refresh_ >= options_.at_refresh)) {
      write_shot();
    }
  };
}

OffscreenPlatform::~OffscreenPlatform() {
  // The renderer goes while the context and the members its on_present callback uses still exist.
  renderer_.reset();
}

void OffscreenPlatform::write_shot() {
  shot_.result =
      write_png(options_.screenshot, &shot_.error) ? ShotResult::kWritten : ShotResult::kFailed;
}

OffscreenPlatform::Shot OffscreenPlatform::finish_screenshot() {
  if (shot_.result == ShotResult::kNotReached && frame_ >= options_.at_frame) {
    // The asked frame drew nothing (a screen changed in it): the picture shown then is the last.
    if (frames_drawn_ > 0) {
      write_shot();
    } else {
      shot_.result = ShotResult::kNothingDrawn;
    }
  }
  return shot_;
}

int64_t OffscreenPlatform::next_frame(double fps) {
  const int64_t us = clock_.next_frame(fps);
  // Shown before frame_ goes up, so these pictures still count as the old frame's; at the first
  // call no frame is over yet.
  if (frame_ > 0) show_refreshes(us);
  ++frame_;
  refresh_ = 0;
  return frame_passed(us);
}

void OffscreenPlatform::show_refreshes(int64_t frame_us) {
  if (options_.display_hz <= 0 || frames_drawn_ == 0) return;
  // The pictures at the display's instants within the frame just over, after its own.
  for (uint64_t k = 1;
       static_cast<double>(k) * 1e6 / options_.display_hz < static_cast<double>(frame_us); ++k) {
    // Set before present_moved(), because on_present reads it. The strict bound above leaves an
    // instant at the frame's very end to the next frame: at 120 Hz a frame of 20000 us gets k = 1
    // (8333) and k = 2 (16667), but not k = 3 (25000).
    refresh_ = k;
    ++refreshes_;
    if (!renderer_->present_moved(static_cast<double>(k) / options_.display_hz) &&
        shot_.result == ShotResult::kNotReached && !options_.screenshot.empty() &&
        frame_ == options_.at_frame && k == options_.at_refresh) {
      write_shot();  // nothing moves: the frame's own picture is this one too
    }
  }
}

std::vector<uint8_t> OffscreenPlatform::last_frame_pixels() const {
  context_->make_current();
  return renderer_->read_pixels();
}

bool OffscreenPlatform::write_png(const std::filesystem::path& file, std::string* error) const {
  const std::vector<uint8_t> px = last_frame_pixels();
  // The writer returns only zero on failure, so errno is cleared to keep an earlier error from
  // being reported as the reason.
  errno = 0;
  if (stbi_write_png(file.string().c_str(), options_.width, options_.height, 4, px.data(),
                     options_.width * 4) != 0) {
    return true;
  }
  if (error) *error = errno ? std::strerror(errno) : "the PNG writer failed";
  return false;
}

}  // namespace tf
