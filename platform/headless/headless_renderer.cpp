/*
 * Starting a frame counts it and drops the previous frame's calls; calls_named() copies matches in
 * call order.
 */
#include "platform/headless/headless_renderer.hpp"

namespace tf {

void HeadlessRenderer::begin_frame() {
  ++frames_;
  calls_.clear();
}

std::vector<DrawCall> HeadlessRenderer::calls_named(std::string_view name) const {
  std::vector<DrawCall> out;
  for (const auto& c : calls_) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

}  // namespace tf
