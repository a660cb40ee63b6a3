// The PNG reader as the renderer calls it (RGBA out, the renderer's pixel budget): any bytes give a
// picture within the budget or a one-line reason, and the reader never holds more than the
// picture its header describes can need, beside the input's own bytes.
#include <stb_image.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gl/guarded_png.h"
#include "platform/gl/png_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tf_png_reset_peak();
  std::string why;
  const auto px = tf::decode_png({data, size}, tf::kMaxImagePixels, &why);
  if (px) {
    if (px->w <= 0 || px->h <= 0 || int64_t{px->w} * px->h > tf::kMaxImagePixels) __builtin_trap();
    volatile unsigned char last = px->rgba.get()[size_t{4} * px->w * px->h - 1];
    (void)last;
  } else if (why.empty() || why.find('\n') != std::string::npos) {
    __builtin_trap();
  }
  // The rows inflated (up to 8 bytes a pixel and a filter byte a row, interlaced passes adding
  // some), the pixels at 16 bits and at 8, each at most once; the compressed data gathered in a
  // buffer that doubles as it grows.
  int w = 0, h = 0, n = 0;
  uint64_t picture = 0;
  if (stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &n))
    picture = uint64_t(w) * uint64_t(h) * 8 + uint64_t(h) * 2 + 64;
  if (tf_png_peak_bytes() > 3 * picture + 2 * size + (256u << 10)) __builtin_trap();
  return 0;
}
