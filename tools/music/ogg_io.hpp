// OGG Vorbis in and out. Encoding uses the reference encoder with a fixed stream serial and no
// time- or host-dependent comments, so the same samples always give the same bytes. Decoding
// (for the checkers and tests) goes through a single-file decoder compiled in its own unit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/music/dsp.hpp"

namespace tf::music {

inline constexpr int kOggSerial = 0x74726966;  // any fixed number keeps files reproducible
inline constexpr float kOggQuality = 0.4f;

// channels 1 encodes audio.l alone.
std::vector<std::uint8_t> encode_ogg(const Stereo& audio, const std::string& title,
                                     float quality = kOggQuality, int sample_rate = kSampleRate,
                                     int channels = 2);

struct Decoded {
  int channels = 0;
  int sample_rate = 0;
  Stereo audio;  // a mono file decodes into both channels
};
std::optional<Decoded> decode_ogg(const std::vector<std::uint8_t>& bytes, std::string* error);

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                std::string* error);
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path,
                                                   std::string* error);

}  // namespace tf::music
