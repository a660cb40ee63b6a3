// The chart reader: any bytes give a chart or a one-line "line N: ..." message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "songs/chart.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto chart =
      tf::parse_chart(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!chart && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
  if (chart) {
    for (const tf::ChartEntry& e : chart->entries)
      if (e.lane < 1 || e.lane > 3 || e.t <= 0) __builtin_trap();
  }
  return 0;
}
