// Length of an OGG Vorbis recording from its headers and last page alone, without decoding.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tf {

// Microseconds of audio in the file; 0 when the file is missing or not OGG Vorbis.
int64_t ogg_vorbis_length_us(const std::filesystem::path& file);

}  // namespace tf
