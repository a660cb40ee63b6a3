#include "tools/music/loudness.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tf::music {

namespace {
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

// Blocks that pass the absolute gate and the relative gate computed from them.
std::vector<bool> gate_mask(const std::vector<double>& z) {
  std::vector<bool> keep(z.size(), false);
  double sum = 0;
  int count = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    if (energy_to_lufs(z[i]) > kAbsoluteGate) {
      sum += z[i];
      ++count;
    }
  }
  if (count == 0) return keep;
  const double relative = energy_to_lufs(sum / count) + kRelativeGate;
  for (std::size_t i = 0; i < z.size(); ++i) {
    const double l = energy_to_lufs(z[i]);
    keep[i] = l > kAbsoluteGate && l > relative;
  }
  return keep;
}
}  // namespace

std::pair<Biquad, Biquad> k_weighting(double fs) {
  // Analogue prototypes of the two stages; the bilinear transform places them at any rate and
  // reproduces the published 48 kHz coefficients.
  Biquad shelf;
  {
    const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(kPi * f0 / fs);
    const double vh = std::pow(10.0, gain_db / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf.b0 = (vh + vb * k / q + k * k) / a0;
    shelf.b1 = 2.0 * (k * k - vh) / a0;
    shelf.b2 = (vh - vb * k / q + k * k) / a0;
    shelf.a1 = 2.0 * (k * k - 1.0) / a0;
    shelf.a2 = (1.0 - k / q + k * k) / a0;
  }
  Biquad hp;
  {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(kPi * f0 / fs);
    const double a0 = 1.0 + k / q + k * k;
    hp.b0 = 1.0;
    hp.b1 = -2.0;
    hp.b2 = 1.0;
    hp.a1 = 2.0 * (k * k - 1.0) / a0;
    hp.a2 = (1.0 - k / q + k * k) / a0;
  }
  return {shelf, hp};
}

std::vector<double> block_energies(std::span<const std::span<const float>> channels, double fs) {
  if (channels.empty()) return {};
  const std::size_t n = channels[0].size();
  const auto hop = static_cast<std::size_t>(std::llround(fs * 0.1));
  const std::size_t segments = hop ? n / hop : 0;
  std::vector<double> seg(segments, 0.0);
  for (std::span<const float> ch : channels) {
    auto [shelf, hp] = k_weighting(fs);
    for (std::size_t s = 0; s < segments; ++s) {
      double acc = 0;
      for (std::size_t i = s * hop; i < (s + 1) * hop; ++i) {
        const double y = hp.process(shelf.process(ch[i]));
        acc += y * y;
      }
      seg[s] += acc;
    }
  }
  std::vector<double> blocks;
  if (segments < 4) return blocks;
  blocks.reserve(segments - 3);
  for (std::size_t s = 0; s + 4 <= segments; ++s) {
    blocks.push_back((seg[s] + seg[s + 1] + seg[s + 2] + seg[s + 3]) / (4.0 * hop));
  }
  return blocks;
}

std::vector<double> block_energies(const Stereo& audio) {
  const std::span<const float> ch[2] = {audio.l, audio.r};
  return block_energies(std::span<const std::span<const float>>(ch, 2));
}

double energy_to_lufs(double energy) {
  if (energy <= 0) return -std::numeric_limits<double>::infinity();
  return -0.691 + 10.0 * std::log10(energy);
}

double gated_loudness(const std::vector<double>& z) {
  const std::vector<bool> keep = gate_mask(z);
  double sum = 0;
  int count = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    if (keep[i]) {
      sum += z[i];
      ++count;
    }
  }
  if (count == 0) return -std::numeric_limits<double>::infinity();
  return energy_to_lufs(sum / count);
}

double integrated_loudness(const Stereo& audio) {
  return gated_loudness(block_energies(audio));
}

Balance lead_balance(const Stereo& lead, const Stereo& backing) {
  const std::vector<double> zl = block_energies(lead);
  const std::vector<double> zb = block_energies(backing);
  const std::vector<bool> keep = gate_mask(zl);
  double sl = 0, sb = 0;
  Balance out;
  for (std::size_t i = 0; i < zl.size() && i < zb.size(); ++i) {
    if (!keep[i]) continue;
    sl += zl[i];
    sb += zb[i];
    ++out.blocks;
  }
  if (out.blocks == 0) return out;
  out.lead_lufs = energy_to_lufs(sl / out.blocks);
  out.backing_lufs = energy_to_lufs(sb / out.blocks);
  out.lead_over_backing_db = out.lead_lufs - out.backing_lufs;
  return out;
}

}  // namespace tf::music
