// The one display-to-design mapping the renderer, both input backends and the house ads share:
// where the design screen sits on a display (centred, inside the safe area, bars around it), and
// a display point's place on the design screen.
#include "platform/common/letterbox.hpp"

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(Letterbox, DesignScreenFitsCentredWithBlackBars) {
  struct Case {
    int w, h;
    Viewport v;
  } cases[] = {{480, 800, {0, 0, 480, 800}},
               {800, 800, {160, 0, 480, 800}},
               {480, 1000, {0, 100, 480, 800}},
               {960, 1600, {0, 0, 960, 1600}},
               {1920, 1080, {636, 0, 648, 1080}}};
  for (const Case& c : cases) {
    const Viewport v = letterbox(c.w, c.h);
    EXPECT_EQ(v.x, c.v.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.v.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.w, c.v.w) << c.w << "x" << c.h;
    EXPECT_EQ(v.h, c.v.h) << c.w << "x" << c.h;
  }
}

// The safe area of a phone with a notch: the design screen fits inside it and centres in it.
TEST(Letterbox, DesignScreenFitsInsideTheSafeArea) {
  struct Case {
    int w, h;
    Insets safe;
    Viewport v;
  } cases[] = {{480, 1000, {0, 60, 0, 0}, {0, 130, 480, 800}},
               {480, 1000, {0, 200, 0, 0}, {0, 200, 480, 800}},
               {480, 1000, {0, 300, 0, 0}, {30, 300, 420, 700}},
               {800, 800, {100, 0, 0, 0}, {210, 0, 480, 800}},
               {780, 1688, {0, 94, 0, 68}, {0, 207, 780, 1300}}};
  for (const Case& c : cases) {
    const Viewport v = letterbox(c.w, c.h, c.safe);
    EXPECT_EQ(v.x, c.v.x) << c.w << "x" << c.h << " top " << c.safe.top;
    EXPECT_EQ(v.y, c.v.y) << c.w << "x" << c.h << " top " << c.safe.top;
    EXPECT_EQ(v.w, c.v.w) << c.w << "x" << c.h << " top " << c.safe.top;
    EXPECT_EQ(v.h, c.v.h) << c.w << "x" << c.h << " top " << c.safe.top;
  }
}

// Display pixels back into screen units: the viewport's corners are the design screen's, each
// axis scales by its own factor, and a bar lies outside 0..480 x 0..800.
TEST(Letterbox, DisplayPointsMapIntoScreenUnits) {
  struct Case {
    const char* what;
    Viewport v;
    double px, py, x, y;
  } cases[] = {
      {"the same size", {0, 0, 480, 800}, 123.5, 456.25, 123.5, 456.25},
      {"top-left corner, bars at the sides", {636, 0, 648, 1080}, 636, 0, 0, 0},
      {"bottom-right corner, bars at the sides", {636, 0, 648, 1080}, 1284, 1080, 480, 800},
      {"centre, below a notch", {0, 207, 780, 1300}, 390, 857, 240, 400},
      {"on the left bar", {636, 0, 648, 1080}, 312, 540, -240, 400},
      {"on the top bar", {0, 100, 480, 800}, 240, 50, 240, -50},
      {"axes apart", {10, 20, 240, 1600}, 70, 420, 120, 200},
  };
  for (const Case& c : cases) {
    const DesignPoint p = to_design(c.v, c.px, c.py);
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.what;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.what;
  }
}

}  // namespace
}  // namespace tf
