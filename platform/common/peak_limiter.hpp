// A look-ahead true-peak limiter for the mixer's stereo output. Below the ceiling it passes the
// signal untouched (gain exactly 1), so a song keeps its level; a peak above the ceiling is met by
// a gain that glides down over the look-ahead (no step, so no click) and recovers over tens of
// milliseconds. Peaks are measured between the samples too (four times oversampled), as a
// converter would reconstruct them.
//
// The output is the input delayed by delay_frames().
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace tf {

class PeakLimiter {
 public:
  static constexpr int kOversample = 4;
  static constexpr int kTapsPerPhase = 12;

  explicit PeakLimiter(int sample_rate, double ceiling_db = -1.0);

  // In place, interleaved stereo.
  void process(float* stereo, int frames);
  int delay_frames() const { return hold_ + kTapsPerPhase / 2 - 1; }
  double ceiling() const { return ceiling_; }
  // The lowest gain applied so far (1 when nothing was ever limited).
  double min_gain() const { return min_gain_; }

 private:
  double true_peak();  // of the newest sample, from the interpolation history

  double ceiling_;
  int hold_;        // look-ahead frames: a peak is met this long before it
  double release_;  // per-frame step of the gain's recovery
  std::array<std::array<float, kTapsPerPhase>, kOversample> phases_{};

  // Input history for the interpolation (newest last), both channels.
  std::array<std::array<float, kTapsPerPhase>, 2> recent_{};
  // Delay line of the input, hold_ + kTapsPerPhase/2 frames.
  std::vector<float> delay_;
  std::size_t delay_at_ = 0;
  // Sliding minimum of the wanted gain over hold_ frames: a ring of (frame, gain) kept increasing.
  std::vector<std::pair<long long, double>> mins_;
  std::size_t mins_head_ = 0, mins_size_ = 0;
  // Moving average of that minimum over hold_ frames.
  std::vector<double> avg_ring_;
  std::size_t avg_at_ = 0;
  double avg_sum_ = 0;
  double gain_ = 1;
  double min_gain_ = 1;
  long long frame_ = 0;
};

}  // namespace tf
