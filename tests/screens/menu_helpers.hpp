// Small helpers for the menu-screen tests: pointer events aimed at an entity, and the 2D drawing
// an entity issued in the last frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_game.hpp"

namespace tf::test {

inline Entity* entity_named(TestGame& t, const std::string& type) {
  const TypeInfo* info = t.rt().find_type(type);
  return info ? t.rt().first(info->id) : nullptr;
}

// The centre of the first live entity of the type, as a script would aim at it.
inline std::pair<double, double> centre_of(TestGame& t, const std::string& type) {
  Entity* e = entity_named(t, type);
  EXPECT_NE(e, nullptr) << "no " << type << " on " << t.rt().screen().name;
  if (!e) return {-1000, -1000};
  const Rect r = t.rt().world_shape(*e);
  return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
}

inline InputFrame down_on(TestGame& t, const std::string& type, int pointer = 0) {
  const auto [x, y] = centre_of(t, type);
  return TestGame::down(pointer, x, y);
}
inline InputFrame up_on(TestGame& t, const std::string& type, int pointer = 0) {
  const auto [x, y] = centre_of(t, type);
  return TestGame::up(pointer, x, y);
}

// Presses and releases on an entity in two frames.
inline void tap(TestGame& t, const std::string& type) {
  t.frame(down_on(t, type));
  t.frame(up_on(t, type));
}

// Filled and outlined rectangles drawn last frame whose top-left corner is (x1, y1).
inline std::vector<DrawCall> rects_at(TestGame& t, double x1, double y1) {
  std::vector<DrawCall> out;
  for (const DrawCall& c : t.renderer().calls_named("rect")) {
    if (c.args[0] == x1 && c.args[1] == y1) out.push_back(c);
  }
  return out;
}

inline int instances_of(TestGame& t, int sound) {
  int n = 0;
  for (const auto& i : t.audio().instances()) n += i.id == sound ? 1 : 0;
  return n;
}

}  // namespace tf::test
