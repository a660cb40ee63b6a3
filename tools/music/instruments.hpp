// The sound sources: a plucked string, an amp-style overdrive, drum voices and a small room.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/music/dsp.hpp"

namespace tf::music {

// A plucked string: a noise burst circulating in a tuned delay loop whose lowpass takes the
// highs away a little more on every pass (Karplus-Strong, with a fractional-delay allpass so
// the pitch is in tune at any frequency). The first output sample is already the full burst,
// so the attack is as sharp as the pluck.
struct PluckParams {
  double hz = 110;
  double t60 = 2.0;     // seconds for the fundamental to fall 60 dB
  double bright = 0.5;  // 0 dark .. 1 bright loop filter
  double pick = 0.2;    // pick position along the string (0..0.5)
  double tone = 0.6;    // 0 soft .. 1 hard pick (brightness of the burst)
  std::uint64_t seed = 1;
};
void pluck(const PluckParams& params, std::span<float> out);

// Amp-style overdrive with its speaker: tightening high-pass, mid push, asymmetric soft
// clipping, then a speaker-like band limit. One instance per voice keeps voices apart.
class Overdrive {
 public:
  Overdrive(double drive, double tone, double low_cut = 120.0);
  double process(double x);

 private:
  Biquad hp_in_, mid_, hp_out_, presence_, lp1_, lp2_;
  double gain_, bias_, offset_;
};

enum class Drum {
  kick,
  snare,
  hat_closed,
  hat_open,
  ride,
  ride_bell,
  crash,
  tom_high,
  tom_mid,
  tom_low,
  stick,
  count
};

// Decays are the time a hit takes to fall 40 dB.
struct DrumTuning {
  double kick_tune = 52, kick_decay = 0.45;
  double snare_tune = 185, snare_decay = 0.3, snare_snap = 0.6;
  double hat_tone = 8500, hat_decay = 0.12;
  double cymbal_decay = 3.0;
};

// Renders one hit of a drum, mono, peak about 1; `seed` varies the noise between hits.
std::vector<float> render_drum(Drum drum, const DrumTuning& tuning, std::uint64_t seed);

// A small stereo room (parallel damped combs into allpasses), fed mono, output added to out.
void add_room(const std::vector<float>& send, Stereo& out, double amount);

}  // namespace tf::music
