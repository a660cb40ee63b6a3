/*
 * Synthesises plucked strings, overdrive, drum hits and room reverb sample by sample from formulas
 * and seeded noise. A string's burst circulates in a delay loop, and its output can be fed through
 * an overdrive that keeps filter state between samples. Drum hits share one pattern: an oscillator
 * and filtered noise, each under an exponential decay, are summed and scaled to a peak of 1. The
 * room takes a mono send and adds its echoes on top of what the stereo buffer already holds.
 */
#include "tools/music/instruments.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tf::music {

// The loop's total delay sets the pitch and its gain sets the decay, so the delay is split into
// whole and fractional parts before the burst is made.
void pluck(const PluckParams& params, std::span<float> out) {
  const double period = kSampleRate / std::clamp(params.hz, 20.0, 5000.0);
  // Runs from 0.5 (dark, averaging neighbouring samples equally) to 0.08 (bright, hardly any loss
  // of highs).
  const double s = 0.5 - 0.42 * std::clamp(params.bright, 0.0, 1.0);  // loop lowpass tap
  // The loop's delay is N samples of line, s of the lowpass and d of the allpass.
  const auto n = static_cast<std::size_t>(std::max(2.0, std::floor(period - s - 0.2)));
  // The 0.2 held back above keeps d between 0.2 and 1.2, where c stays well inside -1..1 and the
  // allpass is stable. At 110 Hz and bright 0.5 the period is 400.91 and s is 0.29, so n is 400, d
  // is 0.62 and c about 0.235.
  const double d = period - s - static_cast<double>(n);
  const double c = (1.0 - d) / (1.0 + d);
  const double w = 2.0 * kPi * params.hz / kSampleRate;
  // The lowpass's own loss at the fundamental; dividing by it below lets t60 hold whatever the
  // brightness.
  const double h = std::sqrt((1 - s) * (1 - s) + s * s + 2 * s * (1 - s) * std::cos(w));
  // The loop runs about hz times a second, so 60 dB is spread over t60 * hz passes: 2 s at 110 Hz
  // is 220 passes of 0.969 each. The cap keeps the loop gain under 1, or the string would never
  // die away.
  const double g = std::min(0.99995, std::pow(10.0, -3.0 / (params.t60 * params.hz)) / h);

  // The burst: lowpassed noise, with the comb a pick position puts on a string.
  std::vector<double> line(n, 0.0);
  Rng rng(params.seed);
  OnePole soft = OnePole::lowpass(1200.0 + 11000.0 * params.tone * params.tone);
  // Settles the smoother first, so the burst doesn't fade in from its zero state.
  for (int i = 0; i < 8; ++i) soft.process(rng.bipolar());
  for (double& v : line) v = soft.process(rng.bipolar());
  const auto p = static_cast<std::size_t>(std::max(1.0, std::round(params.pick * n)));
  std::vector<double> combed(line);
  // Subtracts from the untouched line, not from combed, so the comb has a single echo and no
  // feedback.
  for (std::size_t i = p; i < n; ++i) combed[i] -= line[i - p];
  double mean = 0;
  for (double v : combed) mean += v;
  mean /= static_cast<double>(n);
  double peak = 1e-9;
  for (double& v : combed) {
    v -= mean;  // DC would circulate for ever
    peak = std::max(peak, std::abs(v));
  }
  for (std::size_t i = 0; i < n; ++i) line[i] = combed[i] / peak;

  std::size_t idx = 0;
  double prev = 0, ap_x = 0, ap_y = 0;
  for (float& o : out) {
    const double cur = line[idx];
    const double lp = (1.0 - s) * cur + s * prev;
    prev = cur;
    const double ap = c * lp + ap_x - c * ap_y;
    ap_x = lp;
    ap_y = ap;
    // The output is the value read before filtering, so the first n samples are the burst itself.
    line[idx] = g * ap;
    o = static_cast<float>(cur);
    if (++idx == n) idx = 0;
  }
}

// Drive 0..1 maps to 4..44 dB of gain. The bias makes the clipping lopsided, and offset_ is the
// clipped bias, so silence in still gives silence out.
Overdrive::Overdrive(double drive, double tone, double low_cut)
    : hp_in_(Biquad::highpass(low_cut, 0.7)),
      mid_(Biquad::peaking(850.0, 0.8, 4.0)),
      hp_out_(Biquad::highpass(70.0, 0.7)),
      presence_(Biquad::peaking(2600.0, 1.0, 3.0)),
      lp1_(Biquad::lowpass(3000.0 + 5500.0 * tone, 0.75)),
      lp2_(Biquad::lowpass(3400.0 + 6000.0 * tone, 0.6)),
      gain_(db_to_gain(4.0 + 40.0 * drive)),
      bias_(0.3 * drive),
      offset_(soft_clip(0.3 * drive)) {}

// Low end is cut before the clipper so that it doesn't dominate the distortion. Lopsided clipping
// shifts the average level of a loud signal, which hp_out_ then removes. Samples must arrive in
// order, since the filters carry state.
double Overdrive::process(double x) {
  double y = mid_.process(hp_in_.process(x));
  y = soft_clip(gain_ * y + bias_) - offset_;
  y = presence_.process(hp_out_.process(y));
  return lp2_.process(lp1_.process(y));
}

namespace {

constexpr double kFortyDb = 4.605170185988091;  // ln(100): decays are given as 40 dB times

double env(double t, double fall40) {
  return std::exp(-t * kFortyDb / fall40);
}

// Six detuned square waves, the classic recipe for a metallic cymbal core.
struct Metal {
  std::array<double, 6> phase{}, step{};
  explicit Metal(double scale) {
    static constexpr std::array<double, 6> kHz = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    for (std::size_t i = 0; i < 6; ++i) step[i] = kHz[i] * scale / kSampleRate;
  }
  // Phases count cycles and are wrapped to 0..1; the mean of six squares stays within -1..1.
  double next() {
    double sum = 0;
    for (std::size_t i = 0; i < 6; ++i) {
      phase[i] += step[i];
      phase[i] -= std::floor(phase[i]);
      sum += phase[i] < 0.5 ? 1.0 : -1.0;
    }
    return sum / 6.0;
  }
};

// The tiny starting peak avoids dividing by zero on a silent buffer.
void normalise(std::vector<float>& v) {
  float peak = 1e-9f;
  for (float x : v) peak = std::max(peak, std::abs(x));
  for (float& x : v) x /= peak;
}

// The buffer lasts 1.4 decay times, so the body is 56 dB down when it is cut off.
std::vector<float> kick(const DrumTuning& k, Rng& rng) {
  const double len = k.kick_decay * 1.4;
  std::vector<float> out(static_cast<std::size_t>(len * kSampleRate));
  Biquad click_hp = Biquad::highpass(1800.0, 0.7);
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    // The pitch starts at 3.4 times the tuning and drops within a few hundredths of a second: 52
    // Hz starts near 177 Hz. Phase is accumulated because the frequency changes on every sample.
    const double f = k.kick_tune * (1.0 + 2.4 * std::exp(-t / 0.022));
    phase += 2.0 * kPi * f / kSampleRate;
    const double body = std::sin(phase) * env(t, k.kick_decay);
    const double click = click_hp.process(rng.bipolar()) * std::exp(-t / 0.0025) * 0.5;
    out[i] = static_cast<float>(std::tanh(1.6 * (body + click)));
  }
  normalise(out);
  return out;
}

std::vector<float> snare(const DrumTuning& k, Rng& rng) {
  const double len = k.snare_decay * 1.5;
  std::vector<float> out(static_cast<std::size_t>(len * kSampleRate));
  Biquad hp = Biquad::highpass(1400.0, 0.7);
  Biquad crack = Biquad::peaking(4500.0, 0.9, 5.0);
  double p1 = 0, p2 = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double drop = 1.0 + 0.25 * std::exp(-t / 0.01);
    p1 += 2.0 * kPi * k.snare_tune * drop / kSampleRate;
    p2 += 2.0 * kPi * k.snare_tune * 1.63 * drop / kSampleRate;
    const double shell = (0.7 * std::sin(p1) + 0.35 * std::sin(p2)) * env(t, 0.22);
    const double wires = crack.process(hp.process(rng.bipolar())) * env(t, k.snare_decay);
    // Snap crossfades from the tuned shell to the noisy wires, which ring for their own decay
    // time.
    const double mix = (1.0 - k.snare_snap) * shell + k.snare_snap * 1.3 * wires;
    out[i] = static_cast<float>(std::tanh(1.8 * mix));
  }
  normalise(out);
  return out;
}

std::vector<float> cymbal(double len, double fall40, double band, double metal_share, double attack,
                          Rng& rng) {
  std::vector<float> out(static_cast<std::size_t>(len * kSampleRate));
  Metal metal(band / 8500.0 * 1.7);
  Biquad bp = Biquad::bandpass(band, 0.9);
  Biquad hp1 = Biquad::highpass(band * 0.55, 0.7), hp2 = Biquad::highpass(band * 0.55, 0.7);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double src = metal_share * metal.next() + (1.0 - metal_share) * rng.bipolar();
    // A quarter of the raw source goes around the bandpass to widen the sound before the two
    // high-passes thin out the lows.
    double y = hp2.process(hp1.process(bp.process(src) + 0.25 * src));
    // Zero attack means full level at once, and the test also avoids dividing by zero.
    const double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    out[i] = static_cast<float>(y * a * env(t, fall40));
  }
  normalise(out);
  return out;
}

// Starts at 1.5 times hz and settles, like the kick but with a shallower drop.
std::vector<float> tom(double hz, Rng& rng) {
  std::vector<float> out(static_cast<std::size_t>(0.6 * kSampleRate));
  Biquad lp = Biquad::lowpass(2500.0, 0.7);
  double phase = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    phase += 2.0 * kPi * hz * (1.0 + 0.5 * std::exp(-t / 0.03)) / kSampleRate;
    const double skin = lp.process(rng.bipolar()) * std::exp(-t / 0.01) * 0.4;
    out[i] = static_cast<float>(std::tanh(1.4 * (std::sin(phase) * env(t, 0.45) + skin)));
  }
  normalise(out);
  return out;
}

std::vector<float> stick(Rng& rng) {
  std::vector<float> out(static_cast<std::size_t>(0.08 * kSampleRate));
  Biquad bp = Biquad::bandpass(3200.0, 2.0);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double wood = std::sin(2.0 * kPi * 1850.0 * t) * env(t, 0.05);
    out[i] = static_cast<float>(wood + bp.process(rng.bipolar()) * env(t, 0.01));
  }
  normalise(out);
  return out;
}

}  // namespace

std::vector<float> render_drum(Drum drum, const DrumTuning& k, std::uint64_t seed) {
  // The drum's index goes into the seed, so different drums given the same seed still get
  // different noise.
  Rng rng(mix_seed(seed, static_cast<std::uint64_t>(drum) + 101));
  switch (drum) {
    case Drum::kick:
      return kick(k, rng);
    case Drum::snare:
      return snare(k, rng);
    case Drum::hat_closed:
      return cymbal(k.hat_decay * 1.3, k.hat_decay, k.hat_tone, 0.55, 0.0, rng);
    case Drum::hat_open:
      return cymbal(k.hat_decay * 7.0, k.hat_decay * 6.0, k.hat_tone, 0.55, 0.0, rng);
    case Drum::ride:
      return cymbal(k.cymbal_decay * 0.8, k.cymbal_decay * 0.7, k.hat_tone * 0.62, 0.7, 0.0, rng);
    case Drum::ride_bell:
      return cymbal(k.cymbal_decay * 0.7, k.cymbal_decay * 0.6, k.hat_tone * 0.38, 0.9, 0.0, rng);
    case Drum::crash:
      return cymbal(k.cymbal_decay * 1.1, k.cymbal_decay, k.hat_tone * 0.75, 0.35, 0.004, rng);
    case Drum::tom_high:
      return tom(196.0, rng);
    case Drum::tom_mid:
      return tom(147.0, rng);
    case Drum::tom_low:
      return tom(104.0, rng);
    case Drum::stick:
    case Drum::count:
      break;
  }
  return stick(rng);
}

// Each channel sums four parallel combs, then runs through two allpasses in series. Echoes still
// sounding when either buffer ends are cut off.
void add_room(const std::vector<float>& send, Stereo& out, double amount) {
  if (amount <= 0) return;
  struct Comb {
    std::vector<float> buf;
    std::size_t i = 0;
    double fb, damp, lp = 0;
    double process(double x) {
      const double y = buf[i];
      // Smoothing inside the feedback path makes the highs die sooner than the lows on each trip.
      lp = y + damp * (lp - y);
      buf[i] = static_cast<float>(x + fb * lp);
      if (++i == buf.size()) i = 0;
      return y;
    }
  };
  struct Allpass {
    std::vector<float> buf;
    std::size_t i = 0;
    double process(double x) {
      const double d = buf[i];
      const double y = d - 0.5 * x;
      buf[i] = static_cast<float>(x + 0.5 * d);
      if (++i == buf.size()) i = 0;
      return y;
    }
  };
  auto make = [](std::initializer_list<double> comb_ms, std::initializer_list<double> ap_ms) {
    std::vector<Comb> combs;
    for (double ms : comb_ms) {
      // Delays are truncated to whole frames: 25.3 ms becomes 1115.
      combs.push_back(Comb{std::vector<float>(static_cast<std::size_t>(ms * 44.1)), 0, 0.74, 0.35});
    }
    std::vector<Allpass> aps;
    for (double ms : ap_ms)
      aps.push_back(Allpass{std::vector<float>(static_cast<std::size_t>(ms * 44.1))});
    return std::pair{combs, aps};
  };
  // The two sides use different delays, so a mono send comes back with width.
  auto [cl, al] = make({25.3, 29.1, 33.7, 37.9}, {5.1, 1.7});
  auto [cr, ar] = make({26.1, 30.3, 32.9, 39.2}, {4.7, 1.9});
  const double g = amount * 0.28;
  for (std::size_t n = 0; n < send.size() && n < out.size(); ++n) {
    const double x = send[n];
    double yl = 0, yr = 0;
    for (Comb& c : cl) yl += c.process(x);
    for (Comb& c : cr) yr += c.process(x);
    for (Allpass& a : al) yl = a.process(yl);
    for (Allpass& a : ar) yr = a.process(yr);
    out.l[n] += static_cast<float>(g * yl);
    out.r[n] += static_cast<float>(g * yr);
  }
}

}  // namespace tf::music
