/*
 * Draws a ring around a rectangle and picks which rectangle a step in a direction leads to;
 * neither function keeps state, so the caller holds the current index.
 */
#include "screens/focus_ring.hpp"

#include <cmath>

namespace tf {

namespace {
constexpr double kRingGap = 4;      // the ring stands this far outside the item's touch area
constexpr int kRingWidth = 4;       // drawn as this many one-unit outlines
constexpr int kRingColour = 65535;  // yellow
}  // namespace

void draw_focus_ring(Renderer& r, const Rect& area) {
  r.set_alpha(1);
  r.set_colour(kRingColour);
  for (int i = 0; i < kRingWidth; ++i) {
    // The outlines stand 4, 5, 6 and 7 units out, side by side, so they read as one band.
    const double g = kRingGap + i;
    r.draw_rect_2d(area.x1 - g, area.y1 - g, area.x2 + g, area.y2 + g, true);
  }
}

int nearest_in_direction(const std::vector<Rect>& areas, int from, double dx, double dy) {
  if (from < 0 || from >= static_cast<int>(areas.size())) return -1;
  const Rect& f = areas[static_cast<size_t>(from)];
  const double fx = (f.x1 + f.x2) / 2, fy = (f.y1 + f.y2) / 2;
  double best = 0;
  int pick = -1;
  for (size_t i = 0; i < areas.size(); ++i) {
    const double x = (areas[i].x1 + areas[i].x2) / 2, y = (areas[i].y1 + areas[i].y2) / 2;
    const double ahead = (x - fx) * dx + (y - fy) * dy;
    const double aside = std::fabs((x - fx) * dy - (y - fy) * dx);
    if (ahead <= 0) continue;
    // Going right, an item 100 ahead scores 100 and one 60 ahead but 20 aside scores 60 + 3 * 20 =
    // 120, so the first wins. Equal scores keep the earlier item.
    const double score = ahead + 3 * aside;
    if (pick < 0 || score < best) {
      best = score;
      pick = static_cast<int>(i);
    }
  }
  return pick;
}

}  // namespace tf
