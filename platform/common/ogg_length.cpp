#include "platform/common/ogg_length.hpp"

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/audio.hpp"

namespace tf {

namespace {
uint64_t le(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::vector<unsigned char> read_at(std::ifstream& in, std::streamoff from, size_t n) {
  std::vector<unsigned char> out(n);
  in.seekg(from);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
  out.resize(static_cast<size_t>(in.gcount()));
  in.clear();
  return out;
}
}  // namespace

int64_t ogg_vorbis_length_us(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0) return 0;
  // The identification header in the first page carries the sample rate.
  const auto head = read_at(in, 0, 4096);
  static const unsigned char kId[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
  uint32_t rate = 0;
  for (size_t i = 0; i + 16 < head.size(); ++i) {
    if (std::memcmp(&head[i], kId, sizeof kId) == 0) {
      rate = static_cast<uint32_t>(le(&head[i + 12], 4));
      break;
    }
  }
  if (!usable_sample_rate(rate)) return 0;
  // The last page's granule position is the total number of samples; an OGG page is at most
  // 65307 bytes, so the last one starts within the file's final 64 KiB.
  const std::streamoff tail_from = size > 65536 ? size - 65536 : 0;
  const auto tail = read_at(in, tail_from, static_cast<size_t>(size - tail_from));
  for (size_t i = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; i-- > 0;) {
    if (std::memcmp(&tail[i], "OggS", 4) == 0) {
      const uint64_t granule = le(&tail[i + 6], 8);
      if (granule == ~0ULL) continue;
      // No recording of ours lasts a day: a larger count is a damaged file.
      if (granule / rate >= 86400) return 0;
      return static_cast<int64_t>(granule / rate * 1000000 + granule % rate * 1000000 / rate);
    }
  }
  return 0;
}

}  // namespace tf
