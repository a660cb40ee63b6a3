// Where the design screen sits on a display: the largest rectangle of the design's shape that
// fits, centred; the rest are black bars. x, y from the display's top-left corner, in pixels.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/platform.hpp"

namespace tf {

struct Viewport {
  int x = 0, y = 0, w = 0, h = 0;
};

inline Viewport letterbox(int display_w, int display_h) {
  const double scale = std::min(display_w / kDesignWidth, display_h / kDesignHeight);
  Viewport v;
  v.w = std::max(1, static_cast<int>(std::lround(kDesignWidth * scale)));
  v.h = std::max(1, static_cast<int>(std::lround(kDesignHeight * scale)));
  v.x = (display_w - v.w) / 2;
  v.y = (display_h - v.h) / 2;
  return v;
}

}  // namespace tf
