// The recording-length reader of headless runs (first and last pages of an OGG file).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/common/ogg_length.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                            ("trifret-fuzz-" + std::to_string(getpid()) + ".ogg");
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (tf::ogg_vorbis_length_us(file) < 0) __builtin_trap();
  return 0;
}
