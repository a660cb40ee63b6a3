/*
 * Reduces each report to an origin, the time of sample 0, and publishes the median; both
 * conversions work from that one number.
 */
#include "platform/common/output_clock.hpp"

#include <algorithm>
#include <cmath>

namespace tf {

void OutputClock::block(int64_t first, double heard_us) {
  const double origin = heard_us - static_cast<double>(first) * 1e6 / rate_;
  // Old origins would outvote the new stream's in the median, so counting restarts.
  if (valid_.load() && std::abs(origin - origin_us_.load()) > kJumpUs) count_ = 0;
  if (count_ == 0) next_ = 0;
  history_[static_cast<size_t>(next_)] = origin;
  next_ = (next_ + 1) % history_size_;
  count_ = std::min(count_ + 1, history_size_);
  std::array<double, kHistory> sorted{};
  std::copy_n(history_.begin(), count_, sorted.begin());
  const auto mid = sorted.begin() + count_ / 2;
  std::nth_element(sorted.begin(), mid, sorted.begin() + count_);
  origin_us_.store(*mid);
  // Set after the origin, so no reader takes the initial 0 for an estimate.
  valid_.store(true);
}

std::optional<int64_t> OutputClock::sample_at(double us) const {
  if (!valid_.load()) return std::nullopt;
  return std::llround((us - origin_us_.load()) * rate_ / 1e6);
}

std::optional<double> OutputClock::heard_at(int64_t n) const {
  if (!valid_.load()) return std::nullopt;
  return origin_us_.load() + static_cast<double>(n) * 1e6 / rate_;
}

}  // namespace tf
