// An OpenGL ES 3.0 context with no window and no display server: EGL on Mesa's surfaceless
// platform, drawing into a framebuffer object of a fixed size.
#pragma once

#include <string>

namespace tf {

class OffscreenContext {
 public:
  // Creates the context and makes it current with its framebuffer bound; ok() tells whether it
  // worked, error() why not.
  OffscreenContext(int width, int height);
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Makes the context current again and binds its framebuffer.
  void make_current();
  // Waits until everything drawn so far is in the framebuffer.
  void finish();

 private:
  bool fail(std::string why);

  int width_, height_;
  bool ok_ = false;
  std::string error_;
  void* display_ = nullptr;
  void* context_ = nullptr;
  unsigned fbo_ = 0, colour_ = 0, depth_ = 0;
};

}  // namespace tf
