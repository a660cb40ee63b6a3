#include "tools/audio/levels.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/common/mixer.hpp"
#include "tools/music/ogg_io.hpp"

namespace tf::audio {

namespace {

constexpr int kPhases = 4;
constexpr int kTaps = 16;  // per phase

// Windowed-sinc interpolation at a quarter, half and three quarters between two samples.
std::vector<std::vector<double>> phases() {
  std::vector<std::vector<double>> c(kPhases, std::vector<double>(kTaps));
  for (int p = 1; p < kPhases; ++p) {
    double sum = 0;
    for (int j = 0; j < kTaps; ++j) {
      const double t = (kTaps / 2 - 1) + static_cast<double>(p) / kPhases - j;
      const double w = 0.5 * (1 + std::cos(std::numbers::pi * t / (kTaps / 2 + 1)));
      c[p][j] = std::sin(std::numbers::pi * t) / (std::numbers::pi * t) * w;
      sum += c[p][j];
    }
    for (double& v : c[p]) v /= sum;
  }
  return c;
}

double channel_peak(const std::vector<float>& x, const std::vector<std::vector<double>>& c) {
  double peak = 0;
  const auto n = static_cast<long>(x.size());
  for (long i = 0; i < n; ++i) peak = std::max(peak, static_cast<double>(std::abs(x[i])));
  for (long i = kTaps / 2 - 1; i + kTaps / 2 < n; ++i) {
    // Between samples only where the wave comes near the top: elsewhere it cannot reach it.
    if (std::abs(x[i]) < 0.5 * peak && std::abs(x[i + 1]) < 0.5 * peak) continue;
    for (int p = 1; p < kPhases; ++p) {
      double v = 0;
      for (int j = 0; j < kTaps; ++j) v += c[p][j] * x[i - (kTaps / 2 - 1) + j];
      peak = std::max(peak, std::abs(v));
    }
  }
  return peak;
}

std::optional<music::Stereo> load(const std::filesystem::path& p, std::string* error) {
  auto bytes = music::read_file(p, error);
  if (!bytes) return std::nullopt;
  auto d = music::decode_ogg(*bytes, error);
  if (!d) return std::nullopt;
  return d->audio;
}

}  // namespace

double true_peak_db(const music::Stereo& audio) {
  const auto c = phases();
  return music::gain_to_db(std::max(channel_peak(audio.l, c), channel_peak(audio.r, c)));
}

long clipped_samples(const music::Stereo& audio) {
  long n = 0;
  for (const auto* ch : {&audio.l, &audio.r})
    for (float v : *ch) n += std::abs(v) >= 1.0f;
  return n;
}

std::optional<SongMix> mix_song(const std::filesystem::path& backing,
                                const std::filesystem::path& lead, std::string* error) {
  auto b = load(backing, error);
  auto l = b ? load(lead, error) : std::nullopt;
  if (!l) return std::nullopt;
  return mix_song(backing, *b, lead, *l);
}

SongMix mix_song(const std::filesystem::path& backing, const music::Stereo& b,
                 const std::filesystem::path& lead, const music::Stereo& l) {
  SongMix m;
  m.sum = music::Stereo(std::max(b.size(), l.size()));
  for (size_t i = 0; i < m.sum.size(); ++i) {
    m.sum.l[i] = (i < b.size() ? b.l[i] : 0) + (i < l.size() ? l.l[i] : 0);
    m.sum.r[i] = (i < b.size() ? b.r[i] : 0) + (i < l.size() ? l.r[i] : 0);
  }
  Mixer mixer(music::kSampleRate);
  mixer.register_sound(0, backing.string());
  mixer.register_sound(1, lead.string());
  mixer.play(0, 10);
  mixer.play(1, 10);
  mixer.commit();
  // The limiter holds the first samples back: drop them, so the two line up.
  const int delay = mixer.output_delay_frames();
  std::vector<float> block(Mixer::kChunkFrames * 2);
  m.mixed = music::Stereo(m.sum.size());
  long at = -delay;
  while (at < static_cast<long>(m.sum.size())) {
    mixer.render(block.data(), Mixer::kChunkFrames);
    for (int i = 0; i < Mixer::kChunkFrames; ++i, ++at) {
      if (at < 0 || at >= static_cast<long>(m.mixed.size())) continue;
      m.mixed.l[static_cast<size_t>(at)] = block[static_cast<size_t>(i) * 2];
      m.mixed.r[static_cast<size_t>(at)] = block[static_cast<size_t>(i) * 2 + 1];
    }
  }
  return m;
}

}  // namespace tf::audio
