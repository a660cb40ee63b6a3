// The menus' focus for keys and pads, as every screen with one shows and moves it: a yellow ring
// around the focused item's touch area, moved by the arrows to the nearest item in that direction.
#pragma once

#include <vector>

#include "core/runtime.hpp"
#include "platform/renderer.hpp"

namespace tf {

void draw_focus_ring(Renderer& r, const Rect& area);

// The area nearest ahead of areas[from] in the direction (dx, dy), a step aside counting three
// times (along a row or a column before the nearest diagonal); -1 when none lies ahead.
int nearest_in_direction(const std::vector<Rect>& areas, int from, double dx, double dy);

}  // namespace tf
