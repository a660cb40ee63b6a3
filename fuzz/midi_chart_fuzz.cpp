// The notes.mid reader: any bytes give a chart that holds together, or a one-line reason.
#include <cstddef>
#include <cstdint>

#include "fuzz/imported_chart_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const auto chart = tf::read_midi_chart({data, size}, &why);
  if (chart) {
    tf::fuzz::check_chart(*chart);
  } else {
    tf::fuzz::check_reason(why);
  }
  return 0;
}
