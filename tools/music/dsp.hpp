// Small signal-processing pieces shared by every instrument: buffers, a seeded noise source,
// biquad filters and unit conversions. Everything here is deterministic: the same inputs give
// the same samples, which is what lets the build reproduce its recordings byte for byte.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tf::music {

inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = std::numbers::pi;

// Planar stereo: the renderers work per channel, the encoder interleaves.
struct Stereo {
  std::vector<float> l, r;
  Stereo() = default;
  explicit Stereo(std::size_t frames) : l(frames, 0.0f), r(frames, 0.0f) {}
  std::size_t size() const { return l.size(); }
};

inline double db_to_gain(double db) {
  return std::pow(10.0, db / 20.0);
}
inline double gain_to_db(double g) {
  return 20.0 * std::log10(g > 1e-30 ? g : 1e-30);
}
inline double midi_to_hz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}
inline std::int64_t seconds_to_frames(double s) {
  return std::llround(s * kSampleRate);
}

// A tanh-shaped saturation curve (a rational fit, flat from |x| = 3 on): several times
// cheaper than tanh, which matters at one call per sample per voice.
inline double soft_clip(double x) {
  if (x >= 3.0) return 1.0;
  if (x <= -3.0) return -1.0;
  const double x2 = x * x;
  return x * (27.0 + x2) / (27.0 + 9.0 * x2);
}

// xorshift64*: tiny, fast, and identical everywhere (std distributions are not).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
    if (s_ == 0) s_ = 1;
    for (int i = 0; i < 4; ++i) next();
  }
  std::uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 2685821657736338717ull;
  }
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double bipolar() { return uniform() * 2.0 - 1.0; }

 private:
  std::uint64_t s_;
};

// Mixes two words into a seed, so every voice gets its own noise without a shared generator.
inline std::uint64_t mix_seed(std::uint64_t a, std::uint64_t b) {
  std::uint64_t z = a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Direct form II transposed biquad; coefficients normalised so a0 = 1.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;

  double process(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  void reset() { z1 = z2 = 0; }

  static Biquad lowpass(double hz, double q);
  static Biquad highpass(double hz, double q);
  static Biquad bandpass(double hz, double q);  // 0 dB at the centre
  static Biquad peaking(double hz, double q, double gain_db);
  static Biquad highshelf(double hz, double q, double gain_db);
  static Biquad lowshelf(double hz, double q, double gain_db);
};

// One-pole smoother / lowpass: y += a (x - y).
struct OnePole {
  double a = 1, y = 0;
  static OnePole lowpass(double hz) {
    OnePole p;
    p.a = 1.0 - std::exp(-2.0 * kPi * hz / kSampleRate);
    return p;
  }
  double process(double x) { return y += a * (x - y); }
};

// Long decays in recursive filters end in denormals, which are slow on x86; flush them to zero
// while rendering. The flag is per thread and restored on scope exit.
class DenormalGuard {
 public:
  DenormalGuard();
  ~DenormalGuard();
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  unsigned saved_ = 0;
};

// Adds src into dst starting at frame `at` with a gain, clipped to dst's length.
void mix_into(std::vector<float>& dst, const std::vector<float>& src, std::int64_t at, double gain);

}  // namespace tf::music
