// song.ini: any text gives valid UTF-8 names of bounded length and a finite delay within an
// hour, or a one-line reason.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "songs/library.hpp"

namespace {
bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the sequence length: 0xC3 shifted right by 5 is 6, so two
    // bytes. A continuation byte in lead position matches none and gives 0.
    const size_t len = c < 0x80         ? 1
                       : (c >> 5) == 6  ? 2
                       : (c >> 4) == 14 ? 3
                       : (c >> 3) == 30 ? 4
                                        : 0;
    // Must come before the inner loop, which would otherwise read past a sequence cut short at the
    // end.
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += len;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tf::SongInfo song;
  std::string why;
  const bool ok =
      tf::parse_song_ini(std::string_view(reinterpret_cast<const char*>(data), size), song, &why);
  if (!ok && (why.empty() || why.find('\n') != std::string::npos)) __builtin_trap();
  // These checks also run when parsing failed, so a refused text must still leave the song's
  // fields within bounds.
  for (const std::string* s : {&song.name, &song.artist}) {
    if (s->size() > 200 || !valid_utf8(*s)) __builtin_trap();
    for (char c : *s) {
      if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
    }
  }
  // The bound is an hour in milliseconds. NaN compares false with it, so isfinite is needed too.
  if (!std::isfinite(song.delay_ms) || std::fabs(song.delay_ms) > 3600e3) __builtin_trap();
  return 0;
}
