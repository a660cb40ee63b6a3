// The recording-length reader of headless runs (first and last pages of an OGG file).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/input_file.hpp"
#include "platform/common/ogg_length.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = tf::fuzz::as_file(data, size);
  if (file.empty()) return 0;
  if (tf::ogg_vorbis_length_us(file) < 0) __builtin_trap();
  return 0;
}
