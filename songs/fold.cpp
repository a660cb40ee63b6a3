#include "songs/fold.hpp"

#include <algorithm>
#include <array>

namespace tf {

std::vector<LaneNote> fold_part(const std::vector<FretNote>& part, double shift_seconds,
                                double velocidad) {
  static constexpr std::array<std::array<int, 5>, 6> kSpread = {{
      {},
      {2},
      {1, 3},
      {1, 2, 3},
      {1, 2, 2, 3},
      {1, 1, 2, 3, 3},
  }};
  std::array<bool, 5> used{};
  for (const FretNote& n : part) {
    if (n.fret >= 0 && n.fret < 5) used[static_cast<size_t>(n.fret)] = true;
  }
  std::array<int, 5> lane_of{};
  const int count = static_cast<int>(std::count(used.begin(), used.end(), true));
  for (int f = 0, rank = 0; f < 5; ++f) {
    if (used[static_cast<size_t>(f)]) {
      lane_of[static_cast<size_t>(f)] =
          kSpread[static_cast<size_t>(count)][static_cast<size_t>(rank++)];
    }
  }

  std::vector<LaneNote> lanes;
  lanes.reserve(part.size());
  for (const FretNote& n : part) {
    const double s = n.seconds + shift_seconds;
    if (s < 0) continue;
    const int lane = n.fret >= 0 && n.fret < 5 ? lane_of[static_cast<size_t>(n.fret)] : 2;
    lanes.push_back({lane, s});
  }
  std::stable_sort(lanes.begin(), lanes.end(), [](const LaneNote& a, const LaneNote& b) {
    return a.seconds != b.seconds ? a.seconds < b.seconds : a.lane < b.lane;
  });

  // Discs of one lane closer than their width would be drawn as one.
  const double apart = kDiscWidth / (velocidad * kImportedFps);
  std::array<double, 4> last{-1e300, -1e300, -1e300, -1e300};
  std::vector<LaneNote> out;
  out.reserve(lanes.size());
  for (const LaneNote& n : lanes) {
    double& prev = last[static_cast<size_t>(n.lane)];
    if (n.seconds - prev < apart) continue;
    prev = n.seconds;
    out.push_back(n);
  }
  return out;
}

}  // namespace tf
