// The renderer's current transform as every backend composes it: a 3x4 affine matrix, world =
// M * (x, y, z, 1), to which each added step applies after the steps already in it. The rotation
// formulas are those of the renderer seam.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

#include "platform/renderer.hpp"

namespace tf {

struct Affine {
  std::array<double, 12> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

  Vec3 apply(Vec3 p) const {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
            m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
  }
  // The linear part alone, for directions and normals.
  Vec3 apply_linear(Vec3 n) const {
    return {m[0] * n.x + m[1] * n.y + m[2] * n.z, m[4] * n.x + m[5] * n.y + m[6] * n.z,
            m[8] * n.x + m[9] * n.y + m[10] * n.z};
  }
  // This transform followed by o.
  Affine then(const Affine& o) const {
    Affine r;
    const auto& a = o.m;
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 4; ++col) {
        double v = a[row * 4 + 0] * m[0 * 4 + col] + a[row * 4 + 1] * m[1 * 4 + col] +
                   a[row * 4 + 2] * m[2 * 4 + col];
        if (col == 3) v += a[row * 4 + 3];
        r.m[row * 4 + col] = v;
      }
    }
    return r;
  }
  // (x, y, z) -> (x, y cos a + z sin a, z cos a - y sin a)
  static Affine rotation_x(double degrees) {
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    return {{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0}};
  }
  // (x, y, z) -> (x cos a - z sin a, y, x sin a + z cos a)
  static Affine rotation_y(double degrees) {
    const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
    return {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0}};
  }
  static Affine translation(double x, double y, double z) {
    return {{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z}};
  }
};

}  // namespace tf
