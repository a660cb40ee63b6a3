#include "tools/music/master.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

#include "tools/music/loudness.hpp"

namespace tf::music {

double peak_of(const Stereo& audio) {
  float p = 0;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    p = std::max({p, std::abs(audio.l[i]), std::abs(audio.r[i])});
  }
  return p;
}

void apply_gain(Stereo& audio, double gain) {
  const auto g = static_cast<float>(gain);
  for (float& v : audio.l) v *= g;
  for (float& v : audio.r) v *= g;
}

void limit(Stereo& audio, double ceiling, double lookahead_s, double release_s) {
  const std::size_t n = audio.size();
  if (n == 0) return;
  const double c = ceiling * (1.0 - 1e-5);
  const auto la =
      static_cast<std::size_t>(std::max<std::int64_t>(1, seconds_to_frames(lookahead_s)));
  std::vector<float> need(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double p = std::max(std::abs(audio.l[i]), std::abs(audio.r[i]));
    need[i] = static_cast<float>(p > c ? c / p : 1.0);
  }
  // Lowest need over the last `la` frames; its moving average over the next `la` frames is
  // then below the need at every peak, and changes in linear ramps.
  std::vector<float> low(n);
  std::deque<std::size_t> q;
  for (std::size_t i = 0; i < n; ++i) {
    while (!q.empty() && need[q.back()] >= need[i]) q.pop_back();
    q.push_back(i);
    if (q.front() + la < i) q.pop_front();
    low[i] = need[q.front()];
  }
  double sum = 0;
  for (std::size_t k = 0; k <= la; ++k) sum += k < n ? low[k] : 1.0;
  const double rel = 1.0 - std::exp(-1.0 / (release_s * kSampleRate));
  double g = 1.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double avg = sum / static_cast<double>(la + 1);
    g = std::min(avg, g + (1.0 - g) * rel);
    g = std::min(g, static_cast<double>(need[i]));  // guards against rounding in the average
    audio.l[i] = static_cast<float>(audio.l[i] * g);
    audio.r[i] = static_cast<float>(audio.r[i] * g);
    sum -= low[i];
    sum += i + la + 1 < n ? low[i + la + 1] : 1.0;
  }
}

double master_to(Stereo& audio, double target_lufs, double ceiling_db) {
  const Stereo source = audio;
  const double ceiling = db_to_gain(ceiling_db);
  double gain = 1.0;
  double reached = integrated_loudness(source);
  if (!std::isfinite(reached)) return reached;
  gain = db_to_gain(target_lufs - reached);
  for (int round = 0; round < 8; ++round) {
    audio = source;
    apply_gain(audio, gain);
    limit(audio, ceiling);
    reached = integrated_loudness(audio);
    if (std::abs(reached - target_lufs) < 0.02) break;
    gain *= db_to_gain(target_lufs - reached);
  }
  return reached;
}

}  // namespace tf::music
