// How the tests print the readers' and the fold's notes when an expectation fails.
#pragma once

#include <ostream>

#include "songs/fold.hpp"
#include "songs/imported_chart.hpp"

namespace tf {

inline void PrintTo(const FretNote& n, std::ostream* os) {
  *os << "{" << n.seconds << " s, fret " << n.fret;
  if (n.length_seconds != 0 || n.length_beats != 0)
    *os << ", held " << n.length_seconds << " s / " << n.length_beats << " beats";
  *os << "}";
}

inline void PrintTo(const LaneNote& n, std::ostream* os) {
  *os << "{lane " << n.lane << " at " << n.seconds << " s";
  if (n.hold_seconds != 0 || n.hold_beats != 0)
    *os << ", held " << n.hold_seconds << " s / " << n.hold_beats << " beats";
  *os << "}";
}

}  // namespace tf
