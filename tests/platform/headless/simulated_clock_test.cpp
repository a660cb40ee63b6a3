// The simulated clock that headless and offscreen runs share: the screen's frame rate, rounded to
// the microsecond, unless durations are given; then those in order, the last one repeating.
#include "platform/headless/simulated_clock.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tf {
namespace {

TEST(SimulatedClock, FrameDurations) {
  struct Case {
    const char* name;
    std::vector<int64_t> given;
    std::vector<double> fps;  // the frame rate asked for at each frame
    std::vector<int64_t> expected;
  };
  const Case cases[] = {
      {"the frame rate, rounded", {}, {60, 30, 24, 7}, {16667, 33333, 41667, 142857}},
      {"given durations win over the rate", {1000, 50000}, {60, 60}, {1000, 50000}},
      {"the last one repeats", {9, 40}, {60, 30, 60, 60}, {9, 40, 40, 40}},
      {"a single one", {5}, {60, 60, 60}, {5, 5, 5}},
  };
  for (const Case& c : cases) {
    SimulatedClock clock(c.given);
    std::vector<int64_t> got;
    for (double fps : c.fps) got.push_back(clock.next_frame(fps));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tf
