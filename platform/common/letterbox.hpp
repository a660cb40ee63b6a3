// Where the design screen sits on a display: the largest rectangle of the design's shape that
// fits inside the display's safe area (the display less the insets a phone's notch and rounded
// corners take), centred in it; the rest are bars. x, y from the display's top-left corner, in
// pixels. The renderer draws into it; input maps back out of it with to_design().
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/platform.hpp"

namespace tf {

struct Viewport {
  int x = 0, y = 0, w = 0, h = 0;
};
struct Insets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline Viewport letterbox(int display_w, int display_h, Insets safe = {}) {
  const int w = std::max(1, display_w - safe.left - safe.right);
  const int h = std::max(1, display_h - safe.top - safe.bottom);
  const double scale = std::min(w / kDesignWidth, h / kDesignHeight);
  Viewport v;
  v.w = std::max(1, static_cast<int>(std::lround(kDesignWidth * scale)));
  v.h = std::max(1, static_cast<int>(std::lround(kDesignHeight * scale)));
  v.x = safe.left + (w - v.w) / 2;
  v.y = safe.top + (h - v.h) / 2;
  return v;
}

struct DesignPoint {
  double x = 0, y = 0;
};

// A point on the display, in its pixels from the top-left corner, in screen units of the design
// screen that v shows (outside 0..480 x 0..800 when it falls on a bar).
inline DesignPoint to_design(const Viewport& v, double px, double py) {
  return {(px - v.x) * kDesignWidth / v.w, (py - v.y) * kDesignHeight / v.h};
}

}  // namespace tf
