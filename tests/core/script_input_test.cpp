// The input script's times: an event may say how long before its frame it happened, and reaches
// the game with that age; without one it happens at its frame's start. (The bad times are the
// command line's errors: tests/app.)
#include "core/script_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_game.hpp"

namespace tf {
namespace {

TEST(ScriptInput, AnEventsTimeReachesTheFrameAsItsAge) {
  test::TestGame tg;
  Runtime& rt = tg.make().rt;
  ScriptInput script(
      parse_script("3 down 1 10,20 @-12.5\n"
                   "3 key down Left Shift @-0.25\n"
                   "3 pad down a @0\n"
                   "3 key back @-1000\n"
                   "4 tap 0 30,40 @-7\n"
                   "4 key down @\n",
                   rt));
  InputFrame three;
  script.add_events(3, rt, three);
  ASSERT_EQ(three.pointers.size(), 1u);
  EXPECT_DOUBLE_EQ(three.pointers[0].age_us, 12500);
  ASSERT_EQ(three.buttons.size(), 2u);
  EXPECT_EQ(three.buttons[0].name, "Left Shift");
  EXPECT_DOUBLE_EQ(three.buttons[0].age_us, 250);
  EXPECT_DOUBLE_EQ(three.buttons[1].age_us, 0);
  ASSERT_EQ(three.keys.size(), 1u);
  EXPECT_EQ(three.keys[0].code, kKeyBack);
  EXPECT_DOUBLE_EQ(three.keys[0].age_us, 1e6);

  InputFrame four, five;
  script.add_events(4, rt, four);
  script.add_events(5, rt, five);
  ASSERT_EQ(four.pointers.size(), 1u);
  EXPECT_DOUBLE_EQ(four.pointers[0].age_us, 7000);
  ASSERT_EQ(four.buttons.size(), 1u);
  EXPECT_EQ(four.buttons[0].name, "@");  // a key named "@" is no time
  EXPECT_DOUBLE_EQ(four.buttons[0].age_us, 0);
  // The tap's release comes at the next frame's start.
  ASSERT_EQ(five.pointers.size(), 1u);
  EXPECT_EQ(five.pointers[0].kind, PointerEvent::Kind::kUp);
  EXPECT_DOUBLE_EQ(five.pointers[0].age_us, 0);
}

}  // namespace
}  // namespace tf
