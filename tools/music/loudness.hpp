// Programme loudness as broadcasters measure it: K-weighting (a high shelf for the head and a
// high-pass for the ear's low-end roll-off), 400 ms blocks every 100 ms, an absolute gate at
// -70 LUFS and a relative gate 10 LU below the absolutely gated level. We level every backing
// track with it, so the songs sound equally loud next to each other.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "tools/music/dsp.hpp"

namespace tf::music {

// The two K-weighting stages for a sample rate: {high shelf, high-pass}.
std::pair<Biquad, Biquad> k_weighting(double sample_rate);

// K-weighted mean square of each 400 ms block (hop 100 ms), summed over the channels with
// weight 1 (the weight of left and right). Fewer than 400 ms of audio gives no blocks.
std::vector<double> block_energies(std::span<const std::span<const float>> channels,
                                   double sample_rate = kSampleRate);
std::vector<double> block_energies(const Stereo& audio);

// Loudness of one block energy (or of a mean of them), in LUFS.
double energy_to_lufs(double energy);

// Gated integrated loudness over block energies; -infinity when every block is gated out.
double gated_loudness(const std::vector<double>& energies);

double integrated_loudness(const Stereo& audio);

// Loudness of the lead and of the backing over the blocks in which the lead sounds (the blocks
// that pass the lead's own gates), and their difference lead - backing.
struct Balance {
  double lead_lufs = 0;
  double backing_lufs = 0;
  double lead_over_backing_db = 0;
  int blocks = 0;
};
Balance lead_balance(const Stereo& lead, const Stereo& backing);

}  // namespace tf::music
