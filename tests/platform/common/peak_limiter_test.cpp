// The mixer's limiter on made-up signals: what passes untouched, what is held under the ceiling
// (between the samples too), and that the gain glides instead of stepping.
#include "platform/common/peak_limiter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tf {
namespace {

constexpr int kRate = 44100;

// Stereo with the same signal on both channels.
std::vector<float> stereo(const std::vector<double>& mono) {
  std::vector<float> s(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) s[i * 2] = s[i * 2 + 1] = static_cast<float>(mono[i]);
  return s;
}

std::vector<double> sine(double amplitude, double hz, double phase, int frames) {
  std::vector<double> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    v[static_cast<size_t>(i)] = amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate + phase);
  return v;
}

// The left channel's peak as a converter would rebuild it: sixteen points between samples, by a
// long windowed sinc, away from the ends.
double true_peak(const std::vector<float>& s) {
  const int n = static_cast<int>(s.size() / 2), half = 32;
  double peak = 0;
  for (int i = half; i < n - half; ++i) {
    for (int q = 0; q < 16; ++q) {
      const double t = i + q / 16.0;
      double v = 0;
      for (int k = i - half + 1; k <= i + half; ++k) {
        const double x = t - k;
        const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double w = 0.5 * (1 + std::cos(std::numbers::pi * x / (half + 1)));
        v += s[static_cast<size_t>(k) * 2] * sinc * w;
      }
      peak = std::max(peak, std::abs(v));
    }
  }
  return peak;
}

TEST(PeakLimiter, HoldsTruePeaksUnderTheCeilingAndLeavesQuietSignalsBitForBit) {
  struct Case {
    std::string what;
    std::vector<double> signal;
    bool limited;
  };
  std::vector<double> impulse(4000, 0.0);
  impulse[2000] = 1.6;
  std::vector<double> burst = sine(0.3, 440, 0, 8000);
  for (int i = 3000; i < 3300; ++i) burst[static_cast<size_t>(i)] *= 5;  // a loud onset
  const Case cases[] = {
      {"a quiet sine", sine(0.5, 1000, 0.3, 8000), false},
      {"just under the ceiling", sine(0.88, 100, 0, 8000), false},
      {"a loud sine", sine(1.5, 440, 0, 8000), true},
      // A quarter of the rate at 45 degrees: every sample at 0.707 of a peak that lies between
      // them, so the sample peaks (0.71) pass the ceiling (0.89) and the true peak (1.0) does not.
      {"peaks between the samples", sine(1.0, kRate / 4.0, std::numbers::pi / 4, 8000), true},
      {"a lone spike", impulse, true},
      {"a loud onset", burst, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeakLimiter lim(kRate);
    std::vector<float> in = stereo(c.signal), out = in;
    const int n = static_cast<int>(c.signal.size());
    // In pieces of odd sizes, as the mixer hands them over.
    for (int at = 0, k = 0; at < n; ++k) {
      const int piece = std::min(n - at, 37 + 100 * (k % 5));
      lim.process(out.data() + static_cast<ptrdiff_t>(at) * 2, piece);
      at += piece;
    }
    const int d = lim.delay_frames();
    if (!c.limited) {
      EXPECT_EQ(lim.min_gain(), 1.0);
      for (int i = 0; i + d < n; ++i) ASSERT_EQ(out[(i + d) * 2], in[i * 2]) << i;
    } else {
      EXPECT_LT(lim.min_gain(), 0.95);
      EXPECT_LE(true_peak(out), lim.ceiling() * 1.01);  // 0.09 dB of slack
      for (float v : out) ASSERT_LT(std::abs(v), 1.0f);
    }
  }
}

TEST(PeakLimiter, TheGainGlidesDownBeforeAPeakAndRecoversOverMilliseconds) {
  // A steady level with one spike: the output shows the gain everywhere but at the spike.
  const int n = 5000 + kRate + 200, spike = 5000;
  std::vector<double> level(n, 0.4);
  level[spike] = 1.8;
  PeakLimiter lim(kRate);
  std::vector<float> out = stereo(level);
  lim.process(out.data(), n);
  const int d = lim.delay_frames();
  std::vector<double> gain;
  for (int i = d; i < n; ++i) gain.push_back(i - d == spike ? gain.back() : out[i * 2] / 0.4);
  EXPECT_LE(out[(spike + d) * 2], lim.ceiling() + 1e-6);
  // Down over the look-ahead, in small steps: no step bigger than the drop over the look-ahead.
  const double drop = 1 - lim.ceiling() / 1.8;
  double biggest = 0;
  for (size_t i = 1; i < gain.size(); ++i) biggest = std::max(biggest, gain[i - 1] - gain[i]);
  EXPECT_GT(biggest, 0);
  EXPECT_LT(biggest, drop / 20);
  EXPECT_LT(gain[spike - 5], 0.98);  // already on its way before the spike
  // Then back up, not at once: still below 0.9 ten milliseconds on, at 1 a second later.
  EXPECT_LT(gain[spike + kRate / 100], 0.9);
  EXPECT_EQ(out.back(), 0.4f);  // gain exactly 1 again
}

}  // namespace
}  // namespace tf
