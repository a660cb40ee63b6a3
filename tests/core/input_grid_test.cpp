// The game takes its input to a grid: places to a sixteenth of a screen unit, times to a whole
// microsecond, what a replay then keeps exactly in a byte or two.
#include <gtest/gtest.h>

#include "core/game.hpp"
#include "tests/support/test_game.hpp"

namespace tf {
namespace {

TEST(InputGrid, PlacesToSixteenthsTimesToMicroseconds) {
  struct Case {
    double x, y, age;  // as a platform reports them
    double want_x, want_y, want_age;
  };
  const Case cases[] = {
      {96, 720, 0, 96, 720, 0},                              // on the grid already
      {100.03, 700.01, 12345.6, 100.0, 700.0, 12346},        // nearest
      {240.2 * 390 / 480, -3.1, 0.49, 195.1875, -3.125, 0},  // a CSS pixel, a bar
      {1.0 / 32, 3.0 / 32, 2.5, 0.0625, 0.125, 3},           // halves go up
  };
  for (const Case& c : cases) {
    InputFrame in;
    in.pointers.push_back({PointerEvent::Kind::kDown, 0, c.x, c.y, c.age});
    in.keys.push_back({kKeyBack, c.age});
    in.buttons.push_back({ButtonEvent::Device::kKey, true, "F", c.age});
    take_to_grid(in);
    EXPECT_EQ(in.pointers[0].x, c.want_x) << c.x;
    EXPECT_EQ(in.pointers[0].y, c.want_y) << c.y;
    EXPECT_EQ(in.pointers[0].age_us, c.want_age) << c.age;
    EXPECT_EQ(in.keys[0].age_us, c.want_age) << c.age;
    EXPECT_EQ(in.buttons[0].age_us, c.want_age) << c.age;
  }
}

TEST(InputGrid, TheGameTakesEveryFramesInputSo) {
  test::TestGame tg;
  tg.start();
  InputFrame in = test::TestGame::down(2, 100.03, 700.01);
  in.pointers[0].age_us = 12345.6;
  tg.frame(in);
  const PointerState& p = tg.rt().pointer(2);
  EXPECT_EQ(p.x, 100.0);
  EXPECT_EQ(p.y, 700.0);
  EXPECT_EQ(tg.rt().clock_us() - p.down_us, 12346);
}

}  // namespace
}  // namespace tf
