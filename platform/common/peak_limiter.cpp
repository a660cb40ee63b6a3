#include "platform/common/peak_limiter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace tf {

namespace {
constexpr double kLookAheadSeconds = 0.0015;
constexpr double kReleaseSeconds = 0.06;
// The newest input sample sits at index kTapsPerPhase - 1 of the history; the interval the
// phases interpolate lies between these two.
constexpr int kBefore = PeakLimiter::kTapsPerPhase / 2 - 1;
}  // namespace

PeakLimiter::PeakLimiter(int sample_rate, double ceiling_db)
    : ceiling_(std::pow(10.0, ceiling_db / 20.0)),
      hold_(std::max(8, static_cast<int>(std::lround(kLookAheadSeconds * sample_rate)))),
      release_(1.0 - std::exp(-1.0 / (kReleaseSeconds * std::max(1, sample_rate)))) {
  // Windowed-sinc interpolation at a quarter, a half and three quarters of the way from sample
  // kBefore to the next; phase 0 is the sample itself.
  for (int p = 1; p < kOversample; ++p) {
    double sum = 0;
    for (int j = 0; j < kTapsPerPhase; ++j) {
      const double t = kBefore + static_cast<double>(p) / kOversample - j;
      const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      const double window = 0.5 * (1 + std::cos(std::numbers::pi * t / (kTapsPerPhase / 2.0)));
      phases_[p][j] = static_cast<float>(sinc * window);
      sum += sinc * window;
    }
    for (float& c : phases_[p]) c = static_cast<float>(c / sum);
  }
  delay_.assign(static_cast<size_t>(delay_frames()) * 2, 0.0f);
  mins_.resize(static_cast<size_t>(hold_) + 1);
  avg_ring_.assign(static_cast<size_t>(hold_), 1.0);
  avg_sum_ = hold_;
}

double PeakLimiter::true_peak() {
  double peak = 0;
  for (const auto& h : recent_) {
    peak = std::max(peak, static_cast<double>(std::abs(h[kBefore])));
    for (int p = 1; p < kOversample; ++p) {
      float v = 0;
      for (int j = 0; j < kTapsPerPhase; ++j) v += phases_[p][j] * h[j];
      peak = std::max(peak, static_cast<double>(std::abs(v)));
    }
  }
  return peak;
}

void PeakLimiter::process(float* stereo, int frames) {
  const std::size_t ring = mins_.size();
  for (int i = 0; i < frames; ++i) {
    float* f = stereo + static_cast<std::ptrdiff_t>(i) * 2;
    for (int c = 0; c < 2; ++c) {
      auto& h = recent_[c];
      std::copy(h.begin() + 1, h.end(), h.begin());
      h.back() = f[c];
    }
    // The gain this interval needs, then the least over the look-ahead.
    const double peak = true_peak();
    const double want = peak > ceiling_ ? ceiling_ / peak : 1.0;
    while (mins_size_ > 0 && mins_[(mins_head_ + mins_size_ - 1) % ring].second >= want)
      --mins_size_;
    mins_[(mins_head_ + mins_size_) % ring] = {frame_, want};
    ++mins_size_;
    while (mins_[mins_head_].first <= frame_ - hold_) {
      mins_head_ = (mins_head_ + 1) % ring;
      --mins_size_;
    }
    const double least = mins_[mins_head_].second;
    // Averaged over the look-ahead, it glides down to the least gain by the time the peak comes
    // out of the delay line; it then recovers slowly, and never above that average.
    avg_sum_ += least - avg_ring_[avg_at_];
    avg_ring_[avg_at_] = least;
    avg_at_ = (avg_at_ + 1) % avg_ring_.size();
    const double target = std::min(1.0, avg_sum_ / hold_);
    gain_ = target < gain_ ? target : gain_ + release_ * (target - gain_);
    if (gain_ > 0.999999 && target >= 1.0) gain_ = 1.0;
    min_gain_ = std::min(min_gain_, gain_);
    ++frame_;
    // Out of the delay line, with the gain.
    float* d = &delay_[delay_at_ * 2];
    const float out_l = d[0], out_r = d[1];
    d[0] = f[0];
    d[1] = f[1];
    delay_at_ = (delay_at_ + 1) % (delay_.size() / 2);
    f[0] = static_cast<float>(out_l * gain_);
    f[1] = static_cast<float>(out_r * gain_);
  }
}

}  // namespace tf
