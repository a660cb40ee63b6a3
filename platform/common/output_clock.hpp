// When the sound device plays what the mixer renders, on the platform's frame clock (microseconds
// of the same clock that times the frames). The device side tells it, for every block it asks
// for, when that block's first sample will be heard; the game side asks on which output sample
// a moment of the frame clock falls. The estimate is the median of the last blocks' reports, so a
// callback that comes late or early by a little moves nothing, and a gap in the stream (a
// suspended page, a device that stalled) starts it afresh.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace tf {

class OutputClock {
 public:
  static constexpr int kHistory = 31;
  // A report further than this from the estimate is a new stream, not jitter.
  static constexpr double kJumpUs = 40000;

  // history: how many of the last reports the estimate is the median of; 1 for a device whose
  // every report is exact (a browser says where each block goes in its own time).
  explicit OutputClock(int sample_rate, int history = kHistory)
      : rate_(sample_rate > 0 ? sample_rate : 44100),
        history_size_(std::clamp(history, 1, kHistory)) {}

  // Device side: output sample `first` is heard at `heard_us`.
  void block(int64_t first, double heard_us);

  // Game side (any thread): the output sample heard at `us`, or nothing before the first report.
  std::optional<int64_t> sample_at(double us) const;
  // When output sample n is heard, or nothing before the first report.
  std::optional<double> heard_at(int64_t n) const;
  bool valid() const { return valid_.load(); }

 private:
  const int rate_;
  const int history_size_;
  // Device side only.
  std::array<double, kHistory> history_{};
  int count_ = 0, next_ = 0;
  // Shared: when output sample 0 would have been heard.
  std::atomic<double> origin_us_{0};
  std::atomic<bool> valid_{false};
};

}  // namespace tf
