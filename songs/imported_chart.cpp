#include "songs/imported_chart.hpp"

#include <algorithm>

namespace tf {

std::optional<Difficulty> difficulty_from_name(std::string_view name) {
  for (int i = 0; i < kDifficulties; ++i) {
    if (kDifficultyNames[static_cast<size_t>(i)] == name) return static_cast<Difficulty>(i);
  }
  return std::nullopt;
}

TempoMap TempoMap::fixed_rate(double ticks_per_second) {
  TempoMap m(1);
  m.fixed_ticks_per_second_ = ticks_per_second;
  return m;
}

void TempoMap::add(uint64_t tick, double us_per_beat) {
  changes_.push_back({tick, us_per_beat});
  settled_ = false;
}

void TempoMap::settle() {
  std::stable_sort(changes_.begin(), changes_.end(),
                   [](const Change& a, const Change& b) { return a.tick < b.tick; });
  // Of several changes at one tick the last one given holds.
  std::vector<Change> kept;
  kept.reserve(changes_.size() + 1);
  if (changes_.empty() || changes_.front().tick != 0) kept.push_back({0, 500000.0});
  for (const Change& c : changes_) {
    if (!kept.empty() && kept.back().tick == c.tick) {
      kept.back().us_per_beat = c.us_per_beat;
    } else {
      kept.push_back(c);
    }
  }
  double at = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) {
      at += static_cast<double>(kept[i].tick - kept[i - 1].tick) * kept[i - 1].us_per_beat /
            ticks_per_beat_ / 1e6;
    }
    kept[i].seconds = at;
  }
  changes_ = std::move(kept);
  settled_ = true;
}

double TempoMap::beats(uint64_t from, uint64_t to) const {
  const double ticks = static_cast<double>(to - from);
  if (fixed_ticks_per_second_ > 0) return ticks / fixed_ticks_per_second_ * 2;
  return ticks / ticks_per_beat_;
}

FretNote TempoMap::note(uint64_t tick, int fret, uint64_t length) {
  FretNote n{seconds(tick), fret};
  if (length == 0) return n;
  // No length reaches beyond what any chart may hold, however slow its tempo.
  const uint64_t end = tick + length;
  n.length_seconds = std::min(seconds(end) - n.seconds, kMaxChartSeconds);
  n.length_beats = beats(tick, end);
  return n;
}

double TempoMap::seconds(uint64_t tick) {
  if (fixed_ticks_per_second_ > 0) return static_cast<double>(tick) / fixed_ticks_per_second_;
  if (!settled_) settle();
  auto it = std::upper_bound(changes_.begin(), changes_.end(), tick,
                             [](uint64_t t, const Change& c) { return t < c.tick; });
  const Change& c = *(it - 1);  // the first change is at tick 0
  return c.seconds + static_cast<double>(tick - c.tick) * c.us_per_beat / ticks_per_beat_ / 1e6;
}

}  // namespace tf
