// Final levels: a look-ahead peak limiter and loudness normalisation.
#pragma once

#include "tools/music/dsp.hpp"

namespace tf::music {

double peak_of(const Stereo& audio);  // largest |sample| of either channel
void apply_gain(Stereo& audio, double gain);

// Scales the gain down just ahead of any peak that would pass `ceiling` (linear), ramping
// over the look-ahead and recovering over the release, so |sample| <= ceiling everywhere.
void limit(Stereo& audio, double ceiling, double lookahead_s = 0.0015, double release_s = 0.08);

// Gain and limiting that bring the integrated loudness to `target_lufs` with peaks at or
// under `ceiling_db`. Returns the loudness reached.
double master_to(Stereo& audio, double target_lufs, double ceiling_db);

}  // namespace tf::music
