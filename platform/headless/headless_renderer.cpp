#include "platform/headless/headless_renderer.hpp"

#include <cmath>
#include <numbers>

namespace tf {

Affine Affine::then(const Affine& o) const {
  // (o * this): apply this first, then o.
  Affine r;
  const auto& a = o.m;
  const auto& b = m;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      double v = a[row * 4 + 0] * b[0 * 4 + col] + a[row * 4 + 1] * b[1 * 4 + col] +
                 a[row * 4 + 2] * b[2 * 4 + col];
      if (col == 3) v += a[row * 4 + 3];
      r.m[row * 4 + col] = v;
    }
  }
  return r;
}

Affine Affine::rotation_x(double degrees) {
  const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  // (x, y, z) -> (x, y c + z s, z c - y s)
  Affine r;
  r.m = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0};
  return r;
}

Affine Affine::rotation_y(double degrees) {
  const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  // (x, y, z) -> (x c - z s, y, x s + z c)
  Affine r;
  r.m = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0};
  return r;
}

Affine Affine::translation(double x, double y, double z) {
  Affine r;
  r.m = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z};
  return r;
}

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
