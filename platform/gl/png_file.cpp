/*
 * Turns PNG bytes into RGBA pixels, with a size check ahead of each costly step. read_png_file()
 * bounds the file and passes its bytes to decode_png(), which bounds them again, compares the
 * header's dimensions with max_pixels and only then decodes. Every refusal returns nullopt and
 * writes its reason to *why, so why must point to a string.
 */
#include "platform/gl/png_file.hpp"

#include <stb_image.h>

#include <cstdio>
#include <fstream>

#include "platform/gl/guarded_png.h"

namespace tf {

namespace {
// The reader's reasons may quote bytes of the file (an unknown chunk's type): kept on one
// printable line.
std::string printable(const char* reason) {
  std::string out;
  for (const char* c = reason; *c; ++c) {
    // Unsigned, because where char is signed a byte such as 0x89 would be negative; here it comes
    // out as the four characters \x89.
    const auto b = static_cast<unsigned char>(*c);
    if (b >= 0x20 && b < 0x7f) {
      out += *c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out;
}
}  // namespace

void PngPixels::Free::operator()(unsigned char* p) const {
  stbi_image_free(p);
}

std::optional<PngPixels> decode_png(std::span<const unsigned char> bytes, int64_t max_pixels,
                                    std::string* why) {
  if (bytes.size() > kMaxPngFileBytes || bytes.size() > size_t{INT32_MAX}) {
    *why = "a file too large to be a picture of ours";
    return std::nullopt;
  }
  const int len = static_cast<int>(bytes.size());
  PngPixels out;
  int n = 0;
  // A header that cannot be read is left to the load below, whose failure supplies the reason. The
  // product is taken in 64 bits: 65536 x 65536 would overflow an int.
  if (stbi_info_from_memory(bytes.data(), len, &out.w, &out.h, &n) &&
      static_cast<int64_t>(out.w) * out.h > max_pixels) {
    *why = "a picture too large to be ours";
    return std::nullopt;
  }
  out.rgba.reset(stbi_load_from_memory(bytes.data(), len, &out.w, &out.h, &n, 4));
  if (!out.rgba) {
    *why = "not a PNG picture we can read (" + printable(stbi_failure_reason()) + ")";
    return std::nullopt;
  }
  out.extra_data = tf_png_had_extra_data() != 0;
  return out;
}

std::optional<PngPixels> read_png_file(const std::filesystem::path& file, int64_t max_pixels,
                                       std::string* why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *why = "cannot be opened";
    return std::nullopt;
  }
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (!ec && size > kMaxPngFileBytes) {
    *why = "a file too large to be a picture of ours";
    return std::nullopt;
  }
  // At most one byte past the bound, whatever the size said (the file may be growing).
  std::string bytes(static_cast<size_t>(ec ? kMaxPngFileBytes : size) + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Hitting the end before the buffer is full is the usual case and sets eofbit and failbit, not
  // badbit, so gcount() decides the size and bad() is kept for real read errors.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) {
    *why = "read error";
    return std::nullopt;
  }
  return decode_png({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
                    max_pixels, why);
}

}  // namespace tf
