// The browser's frame pacing: game frames at the screen's rate on displays of any refresh rate,
// durations that add up to the time that passed, no bursts after a stall, a fresh start after the
// page was hidden.
#include "platform/web/frame_limiter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tf {
namespace {

struct Paced {
  int frames = 0;
  int64_t total_us = 0;
  std::vector<double> ran_at;  // display times of the callbacks that ran a frame
};

// Display callbacks every `interval_ms` from `start_ms` for `seconds`, the limiter asked at `fps`.
Paced drive(FrameLimiter& lim, double interval_ms, double fps, double seconds,
            double start_ms = 0) {
  Paced r;
  const int callbacks = static_cast<int>(seconds * 1000 / interval_ms);
  for (int i = 0; i < callbacks; ++i) {
    const double t = start_ms + i * interval_ms;
    if (auto us = lim.tick(t, fps)) {
      ++r.frames;
      r.total_us += *us;
      r.ran_at.push_back(t);
    }
  }
  return r;
}

TEST(FrameLimiter, KeepsTheScreensRateOnEveryDisplay) {
  const double displays[] = {60, 75, 90, 120, 144};
  const double rates[] = {27, 30};
  for (double hz : displays) {
    for (double fps : rates) {
      FrameLimiter lim;
      const Paced r = drive(lim, 1000 / hz, fps, 20);
      EXPECT_NEAR(r.frames, fps * 20, 1.5) << hz << " Hz, " << fps << " fps";
      // The durations handed to the game add up to the time between the first and last frame
      // (the first counts one period).
      const double span_us = (r.ran_at.back() - r.ran_at.front()) * 1000 + 1e6 / fps;
      EXPECT_NEAR(static_cast<double>(r.total_us), span_us, r.frames) << hz << " Hz, " << fps;
    }
  }
}

TEST(FrameLimiter, ThirtyOnSixtyRunsEveryOtherCallbackEvenWithJitter) {
  FrameLimiter lim;
  std::vector<bool> ran;
  for (int i = 0; i < 120; ++i) {
    // Time stamps wobble by up to a millisecond around the refresh.
    const double t = i * (1000.0 / 60) + ((i * 7) % 3 - 1) * 1.0;
    ran.push_back(lim.tick(t, 30).has_value());
  }
  for (size_t i = 0; i < ran.size(); ++i) EXPECT_EQ(ran[i], i % 2 == 0) << "callback " << i;
}

TEST(FrameLimiter, ASlowDisplayRunsAFrameOnEveryCallback) {
  FrameLimiter lim;
  const Paced r = drive(lim, 50, 30, 5);  // 20 Hz
  EXPECT_EQ(r.frames, 100);
  EXPECT_EQ(r.total_us, std::llround(1e6 / 30) + 99 * 50000);  // one period first, then 50 ms each
}

TEST(FrameLimiter, AfterAStallTheCadenceStartsAfreshWithoutABurst) {
  FrameLimiter lim;
  drive(lim, 1000.0 / 60, 30, 1);
  // A 400 ms frame, then the display goes on at 60 Hz: the stall's time goes into one duration
  // and the frames after it come every other callback again, not on each to catch up.
  const double t = 1400;
  ASSERT_TRUE(lim.tick(t, 30).has_value());
  const Paced after = drive(lim, 1000.0 / 60, 30, 1, t + 1000.0 / 60);
  EXPECT_NEAR(after.frames, 30, 1);
  for (size_t i = 1; i < after.ran_at.size(); ++i)
    EXPECT_NEAR(after.ran_at[i] - after.ran_at[i - 1], 1000.0 / 30, 0.01);
}

TEST(FrameLimiter, RestartCountsTheHiddenTimeAsNoFramesDuration) {
  FrameLimiter lim;
  drive(lim, 1000.0 / 60, 30, 1);
  lim.restart();
  const auto first = lim.tick(60000, 30);  // a minute in the background
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, std::llround(1e6 / 30));
  EXPECT_FALSE(lim.tick(60000 + 1000.0 / 60, 30).has_value());
  const auto second = lim.tick(60000 + 2000.0 / 60, 30);
  ASSERT_TRUE(second.has_value());
  EXPECT_NEAR(static_cast<double>(*second), 1e6 / 30, 1);
}

TEST(FrameLimiter, ANewRateTakesEffectFromTheNextFrame) {
  FrameLimiter lim;
  drive(lim, 1000.0 / 120, 30, 2);
  const Paced r = drive(lim, 1000.0 / 120, 27, 10, 2000);
  EXPECT_NEAR(r.frames, 270, 2);
}

}  // namespace
}  // namespace tf
