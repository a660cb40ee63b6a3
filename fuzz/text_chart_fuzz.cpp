// The notes.chart reader: any text gives a chart that holds together, or a one-line reason.
#include <cstddef>
#include <cstdint>

#include "fuzz/imported_chart_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const auto chart =
      tf::read_text_chart(std::string_view(reinterpret_cast<const char*>(data), size), &why);
  if (chart) {
    tf::fuzz::check_chart(*chart);
  } else {
    tf::fuzz::check_reason(why);
  }
  return 0;
}
