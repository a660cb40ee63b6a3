// Level figures of what the game's mixer makes of a song: its true peak (as a converter rebuilds
// the wave between the samples) and its loudness, for the two recordings summed as they were
// before the limiter and as the mixer now plays them, the lead at full gain (every note hit).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/music/dsp.hpp"

namespace tf::audio {

// Highest absolute value of either channel, four times oversampled; in dB below full scale.
double true_peak_db(const music::Stereo& audio);
// Samples of either channel at or beyond full scale.
long clipped_samples(const music::Stereo& audio);

struct SongMix {
  music::Stereo sum;    // backing + lead, unlimited: what the mixer used to clip
  music::Stereo mixed;  // through the mixer, as a sound card gets it
};
// Both recordings decoded and summed, and played through the game's mixer; nothing when a file
// cannot be read (error says why).
std::optional<SongMix> mix_song(const std::filesystem::path& backing,
                                const std::filesystem::path& lead, std::string* error);
// The same with the two recordings decoded already (the mixer still plays them from the files).
SongMix mix_song(const std::filesystem::path& backing, const music::Stereo& backing_audio,
                 const std::filesystem::path& lead, const music::Stereo& lead_audio);

}  // namespace tf::audio
