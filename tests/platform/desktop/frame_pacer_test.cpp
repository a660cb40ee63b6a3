// The desktop frame cadence on a simulated clock: no real time is measured, so a busy machine
// cannot make these fail.
#include "platform/desktop/frame_pacer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tf {
namespace {

// Microsecond ticks. Every reading moves time on by one tick, so a spin ends; a sleep lasts what
// was asked plus the oversleep queued for it.
struct SimClock final : PacerClock {
  uint64_t t = 1'000'000;
  uint64_t readings = 0;
  std::vector<uint64_t> oversleep_us;  // consumed one per sleep
  uint64_t now() override {
    ++readings;
    return t++;
  }
  uint64_t frequency() override { return 1'000'000; }
  void sleep_us(uint64_t us) override {
    uint64_t extra = 0;
    if (!oversleep_us.empty()) {
      extra = oversleep_us.front();
      oversleep_us.erase(oversleep_us.begin());
    }
    t += us + extra;
  }
};

TEST(FramePacer, KeepsTheRateAndReportsTheRealDurations) {
  SimClock clock;
  FramePacer pacer(clock);
  EXPECT_EQ(pacer.next_frame(60), 16667);  // the first frame counts as one period
  const uint64_t t0 = clock.t;
  int64_t sum = 0;
  for (int i = 0; i < 30; ++i) {
    const int64_t us = pacer.next_frame(60);
    EXPECT_NEAR(us, 16667, 3) << i;
    sum += us;
  }
  // Half a second, as the clock saw it, and the durations add up to what passed.
  EXPECT_NEAR(static_cast<double>(clock.t - t0), 500'000, 10);
  EXPECT_NEAR(static_cast<double>(sum), static_cast<double>(clock.t - t0), 2 * 30);  // readings
}

TEST(FramePacer, ALateFrameShortensTheNextToKeepTheCadence) {
  SimClock clock;
  FramePacer pacer(clock);
  pacer.next_frame(30);
  clock.oversleep_us = {10'000};  // the next sleep ends some 9 ms past the frame's due time
  const int64_t late = pacer.next_frame(30);
  const int64_t next = pacer.next_frame(30);
  EXPECT_GT(late, 33333 + 7000);
  EXPECT_NEAR(late + next, 2 * 33333, 5);
}

// The wait is a sleep to within a millisecond of the due time, then a spin of that millisecond
// only: spinning costs a core's time for nothing.
TEST(FramePacer, SpinsOnlyTheLastMillisecond) {
  SimClock clock;
  FramePacer pacer(clock);
  pacer.next_frame(30);
  for (int i = 0; i < 5; ++i) {
    clock.t += 3'000 + 4'321 * static_cast<uint64_t>(i);  // the game's own work this frame
    clock.readings = 0;
    pacer.next_frame(30);
    // Each reading of the spin is one microsecond on this clock.
    EXPECT_GE(clock.readings, 990u) << i;
    EXPECT_LE(clock.readings, 1'010u) << i;
  }
}

TEST(FramePacer, AFrameMoreThanAPeriodBehindStartsANewCadence) {
  SimClock clock;
  FramePacer pacer(clock);
  pacer.next_frame(60);
  clock.t += 60'000;                             // the game took 60 ms over its frame
  EXPECT_NEAR(pacer.next_frame(60), 60'000, 5);  // reported as it was
  EXPECT_NEAR(pacer.next_frame(60), 16'667, 5);  // and the next lasts a whole frame again
}

TEST(FramePacer, SaysHowLongIsLeftBeforeTheNextFrame) {
  SimClock clock;
  FramePacer pacer(clock);
  EXPECT_EQ(pacer.seconds_to_next(30), 0);  // nothing runs before the first frame
  pacer.next_frame(30);
  clock.t += 10'000;  // the frame's work
  EXPECT_NEAR(pacer.seconds_to_next(30), 0.023333, 0.00001);
  EXPECT_NEAR(pacer.seconds_to_next(60), 0.006667, 0.00001);
  clock.t += 40'000;  // late
  EXPECT_EQ(pacer.seconds_to_next(30), 0);
}

TEST(FramePacer, PicturesBetweenFramesComeAtTheDisplaysInstantsWhileTheFrameCanWait) {
  const double period = 1e6 / 60, margin = 12000;
  const struct {
    double since, to_frame, next;  // -1: none
  } cases[] = {
      {3000, 30333, period},          // after the frame's own picture: the first instant
      {period + 9000, 8000, -1},      // the frame is due before the next instant
      {period + 500, 16000, -1},      // after the instant, with too little left to draw one
      {period - 100, 16000, period},  // just before it
      {2 * period + 4000, 40000, 3 * period},  // a late picture: the missed instant is skipped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since);
    EXPECT_DOUBLE_EQ(next_refresh_us(c.since, period, c.to_frame, margin), c.next);
  }
  EXPECT_EQ(next_refresh_us(100, 0, 1e6, margin), -1);  // no display rate: none
}

}  // namespace
}  // namespace tf
