// Writes small OGG Vorbis files for the mixer's tests, through the music tools' encoder.
#pragma once

#include <cmath>
#include <filesystem>
#include <numbers>

#include "tools/music/ogg_io.hpp"

namespace tf::testing {

// A sine tone of the given length in frames; false when the file cannot be written.
inline bool write_tone_ogg(const std::filesystem::path& file, int rate, int channels, long frames,
                           double hz = 440, double amplitude = 0.5) {
  music::Stereo tone(static_cast<std::size_t>(frames));
  for (long i = 0; i < frames; ++i) {
    const auto v = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    tone.l[static_cast<std::size_t>(i)] = tone.r[static_cast<std::size_t>(i)] = v;
  }
  const auto bytes = music::encode_ogg(tone, "", 0.1f, rate, channels);
  std::string error;
  return !bytes.empty() && music::write_file(file, bytes, &error);
}

}  // namespace tf::testing
