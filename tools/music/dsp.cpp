/*
 * Works out biquad coefficients for each filter shape, switches denormal flushing on for a scope
 * and adds one mono buffer into another. The filter factories share one path: clamp the frequency,
 * derive common terms, fill in the shape's six coefficients, then divide by a0 so processing needs
 * no division. The filters come back with zeroed history, so each voice can own its copy.
 */
#include "tools/music/dsp.hpp"

#include <algorithm>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace tf::music {

namespace {
// The clamp tops out at 21609 Hz, which keeps w below pi and alpha above zero for a positive q. A
// is the square root of the linear gain because the peaking formula applies it twice: 4 dB gives
// 1.259, squared 1.585.
struct Rbj {
  double w, cs, sn, alpha, A;
  Rbj(double hz, double q, double gain_db = 0.0) {
    w = 2.0 * kPi * std::clamp(hz, 1.0, kSampleRate * 0.49) / kSampleRate;
    cs = std::cos(w);
    sn = std::sin(w);
    alpha = sn / (2.0 * q);
    A = std::pow(10.0, gain_db / 40.0);
  }
};

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  Biquad f;
  f.b0 = b0 / a0;
  f.b1 = b1 / a0;
  f.b2 = b2 / a0;
  f.a1 = a1 / a0;
  f.a2 = a2 / a0;
  return f;
}
}  // namespace

Biquad Biquad::lowpass(double hz, double q) {
  Rbj c(hz, q);
  return normalised((1 - c.cs) / 2, 1 - c.cs, (1 - c.cs) / 2, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}

Biquad Biquad::highpass(double hz, double q) {
  Rbj c(hz, q);
  return normalised((1 + c.cs) / 2, -(1 + c.cs), (1 + c.cs) / 2, 1 + c.alpha, -2 * c.cs,
                    1 - c.alpha);
}

Biquad Biquad::bandpass(double hz, double q) {
  Rbj c(hz, q);
  return normalised(c.alpha, 0, -c.alpha, 1 + c.alpha, -2 * c.cs, 1 - c.alpha);
}

Biquad Biquad::peaking(double hz, double q, double gain_db) {
  Rbj c(hz, q, gain_db);
  return normalised(1 + c.alpha * c.A, -2 * c.cs, 1 - c.alpha * c.A, 1 + c.alpha / c.A, -2 * c.cs,
                    1 - c.alpha / c.A);
}

Biquad Biquad::highshelf(double hz, double q, double gain_db) {
  Rbj c(hz, q, gain_db);
  double A = c.A, sq = 2 * std::sqrt(A) * c.alpha;
  return normalised(A * ((A + 1) + (A - 1) * c.cs + sq), -2 * A * ((A - 1) + (A + 1) * c.cs),
                    A * ((A + 1) + (A - 1) * c.cs - sq), (A + 1) - (A - 1) * c.cs + sq,
                    2 * ((A - 1) - (A + 1) * c.cs), (A + 1) - (A - 1) * c.cs - sq);
}

Biquad Biquad::lowshelf(double hz, double q, double gain_db) {
  Rbj c(hz, q, gain_db);
  double A = c.A, sq = 2 * std::sqrt(A) * c.alpha;
  return normalised(A * ((A + 1) - (A - 1) * c.cs + sq), 2 * A * ((A - 1) - (A + 1) * c.cs),
                    A * ((A + 1) - (A - 1) * c.cs - sq), (A + 1) + (A - 1) * c.cs + sq,
                    -2 * ((A - 1) + (A + 1) * c.cs), (A + 1) + (A - 1) * c.cs - sq);
}

DenormalGuard::DenormalGuard() {
#if defined(__SSE__)
  saved_ = _mm_getcsr();
  // OR-ing leaves the other control bits, such as the rounding mode, as they were.
  _mm_setcsr(saved_ | 0x8040u);  // flush-to-zero and denormals-are-zero
#endif
}

DenormalGuard::~DenormalGuard() {
#if defined(__SSE__)
  _mm_setcsr(saved_);
#endif
}

void mix_into(std::vector<float>& dst, const std::vector<float>& src, std::int64_t at,
              double gain) {
  const auto n = static_cast<std::int64_t>(dst.size());
  const auto m = static_cast<std::int64_t>(src.size());
  // A negative `at` skips the start of src: at -100, src[100] lands on dst[0].
  std::int64_t begin = std::max<std::int64_t>(0, -at);
  // Past dst's end this is zero or less, so nothing is written.
  std::int64_t end = std::min<std::int64_t>(m, n - at);
  const auto g = static_cast<float>(gain);
  for (std::int64_t i = begin; i < end; ++i) dst[at + i] += g * src[i];
}

}  // namespace tf::music
