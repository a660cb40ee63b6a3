// What the fuzz targets of the imported-chart readers require of any chart they return: notes of
// the five frets or an open strum, at finite times within the bound, in time order, with finite
// lengths; and folded to three lanes, notes in lane order a disc apart, each sustain at least a
// third of a beat and over a disc before the next note of its lane.
#pragma once

#include <cmath>
#include <string>

#include "songs/fold.hpp"
#include "songs/imported_chart.hpp"

namespace tf::fuzz {

inline void check_reason(const std::string& why) {
  if (why.empty() || why.find('\n') != std::string::npos) __builtin_trap();
}

inline void check_chart(const SongChart& chart) {
  if (!std::isfinite(chart.offset_seconds) || std::fabs(chart.offset_seconds) > kMaxChartSeconds)
    __builtin_trap();
  for (const auto& part : chart.parts) {
    if (part.size() > kMaxNotesPerPart) __builtin_trap();
    double last = 0;
    for (const FretNote& n : part) {
      if (n.fret < 0 || n.fret > kOpenNote) __builtin_trap();
      if (!std::isfinite(n.seconds) || n.seconds < last || n.seconds > kMaxChartSeconds)
        __builtin_trap();
      if (!(n.length_seconds >= 0) || !std::isfinite(n.length_seconds) || !(n.length_beats >= 0) ||
          !std::isfinite(n.length_beats))
        __builtin_trap();
      last = n.seconds;
    }
    for (double v : {16.0, 24.0}) {
      const auto lanes = fold_part(part, chart.offset_seconds, v);
      const double disc = kDiscWidth / (v * kImportedFps);
      double prev[4] = {-1e300, -1e300, -1e300, -1e300};
      double held_to[4] = {-1e300, -1e300, -1e300, -1e300};
      double at = 0;
      for (const LaneNote& l : lanes) {
        if (l.lane < 1 || l.lane > 3 || l.seconds < at) __builtin_trap();
        if (l.seconds - prev[l.lane] < disc) __builtin_trap();
        if (l.seconds - held_to[l.lane] < disc * (1 - 1e-9)) __builtin_trap();
        if (l.hold_seconds != 0 && !(l.hold_beats >= kSustainBeats)) __builtin_trap();
        if (!(l.hold_seconds >= 0) || !std::isfinite(l.hold_seconds)) __builtin_trap();
        prev[l.lane] = at = l.seconds;
        held_to[l.lane] = l.seconds + l.hold_seconds;
      }
    }
  }
}

}  // namespace tf::fuzz
