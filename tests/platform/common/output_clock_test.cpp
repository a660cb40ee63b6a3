// The output clock: when the device plays which sample, from its reports per block.
#include "platform/common/output_clock.hpp"

#include <gtest/gtest.h>

namespace tf {
namespace {

constexpr int kRate = 48000;
constexpr double kBlockUs = 1024 * 1e6 / kRate;

TEST(OutputClock, MapsTheFrameClockToOutputSamplesFromTheBlocksReports) {
  OutputClock clock(kRate);
  EXPECT_FALSE(clock.sample_at(0));
  EXPECT_FALSE(clock.heard_at(0));
  // Block k is heard from 1 s + k blocks on, give or take a callback's jitter.
  const double jitter[] = {0, 300, -200, 150, 0, 2500, -100, 50};
  for (int k = 0; k < 40; ++k) clock.block(k * 1024LL, 1e6 + k * kBlockUs + jitter[k % 8]);
  EXPECT_NEAR(*clock.heard_at(0), 1e6, 200);
  EXPECT_NEAR(static_cast<double>(*clock.sample_at(1e6 + 500000)), 24000, 10);
  EXPECT_EQ(*clock.sample_at(*clock.heard_at(123456)), 123456);
}

TEST(OutputClock, OneLateReportMovesNothingAGapInTheStreamStartsAfresh) {
  OutputClock clock(kRate);
  for (int k = 0; k < 11; ++k) {
    clock.block(k * 1024LL, k * kBlockUs + (k == 5 ? 15000 : 0));  // one callback 15 ms late
    EXPECT_NEAR(*clock.heard_at(0), 0, 1) << k;
  }
  // The page was hidden for a second: the samples stood still while the clock went on.
  clock.block(11 * 1024, 11 * kBlockUs + 1e6);
  EXPECT_NEAR(*clock.heard_at(0), 1e6, 1);
  clock.block(12 * 1024, 12 * kBlockUs + 1e6);
  EXPECT_NEAR(*clock.heard_at(12 * 1024), 12 * kBlockUs + 1e6, 1);
}

}  // namespace
}  // namespace tf
