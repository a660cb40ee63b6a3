#include "platform/common/ogg_length.hpp"

#include <cstring>
#include <fstream>
#include <vector>

namespace tf {

namespace {
uint64_t le(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

int64_t ogg_vorbis_length_us(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // First page: the identification header carries the sample rate.
  static const unsigned char kId[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
  uint32_t rate = 0;
  for (size_t i = 0; i + 16 < data.size() && i < 4096; ++i) {
    if (std::memcmp(&data[i], kId, sizeof kId) == 0) {
      rate = static_cast<uint32_t>(le(&data[i + 12], 4));
      break;
    }
  }
  if (rate == 0) return 0;
  // Last page: its granule position is the total number of samples.
  for (size_t i = data.size() >= 27 ? data.size() - 27 : 0; i + 27 <= data.size(); --i) {
    if (std::memcmp(&data[i], "OggS", 4) == 0) {
      const uint64_t granule = le(&data[i + 6], 8);
      if (granule != ~0ULL) return static_cast<int64_t>(granule * 1000000ULL / rate);
    }
    if (i == 0) break;
  }
  return 0;
}

}  // namespace tf
