// Where a world point of the play screen lands on the 480 x 800 screen through the play camera:
// the renderer's left-handed view with its field of view, computed independently for tests.
#pragma once

#include <cmath>
#include <numbers>

#include "gameplay/play_layout.hpp"
#include "platform/platform.hpp"

namespace tf::test {

struct ScreenPoint {
  double x, y;
};

inline ScreenPoint project(Vec3 p) {
  const Vec3 eye{play::kEyeX, play::kEyeY, 550}, target{240, 290, 0}, up{0, 0, 1};
  auto sub = [](Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto cross = [](Vec3 a, Vec3 b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto norm = [&](Vec3 a) {
    const double l = std::sqrt(dot(a, a));
    return Vec3{a.x / l, a.y / l, a.z / l};
  };
  const Vec3 f = norm(sub(target, eye));
  const Vec3 r = norm(cross(up, f));
  const Vec3 u = cross(f, r);
  const Vec3 v = sub(p, eye);
  const double t = std::tan(kFovYDegrees * std::numbers::pi / 360.0);
  const double aspect = kDesignWidth / kDesignHeight;
  const double nx = dot(v, r) / (dot(v, f) * t * aspect), ny = dot(v, u) / (dot(v, f) * t);
  return {kDesignWidth / 2 * (1 + nx), kDesignHeight / 2 * (1 - ny)};
}

}  // namespace tf::test
