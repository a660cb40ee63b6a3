// PNG pictures as the renderer reads them: the file read whole (bounded), its header checked
// against a pixel budget before anything is inflated, decoded to RGBA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tf {

// No picture of ours is larger; a tiny file can claim one of gigabytes.
inline constexpr int64_t kMaxImagePixels = 4096 * 4096;
// Room for the largest picture stored without compression, 16 bits a channel.
inline constexpr size_t kMaxPngFileBytes = size_t{kMaxImagePixels} * 8 + (1u << 20);

struct PngPixels {
  struct Free {
    void operator()(unsigned char* p) const;
  };
  int w = 0, h = 0;
  std::unique_ptr<unsigned char, Free> rgba;  // w * h * 4 bytes, top row first
  // Set when the picture is good but its data ran on past what its size needs (that rest is not
  // inflated).
  bool extra_data = false;
};

// nullopt, with the reason in *why, when the bytes are no picture we can read.
std::optional<PngPixels> decode_png(std::span<const unsigned char> bytes, int64_t max_pixels,
                                    std::string* why);
std::optional<PngPixels> read_png_file(const std::filesystem::path& file, int64_t max_pixels,
                                       std::string* why);

}  // namespace tf
